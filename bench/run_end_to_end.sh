#!/usr/bin/env bash
# End-to-end timings of solorun and twinrun, each against
#   - write_floor: the same write() calls with the same bytes, nothing computed;
#   - the iostream baseline: the program a user would write with >> and <<.
# on a file of many short cases and on one long case, with hyperfine, plus
# the peak RSS of each program at two sizes of each input.
#
# Usage: bench/run_end_to_end.sh [build dir]      (default build/release)
# Environment: CASES (200000), LONG_N (100000000), RUNS (5), LONG_RUNS (3),
#   WORK_DIR (a fresh directory under /tmp, removed at the end unless given),
#   PIN_CPU (a CPU number: run everything under taskset -c on it).
# Needs hyperfine and GNU time (/usr/bin/time, Debian package time); strace,
# when installed, confirms that the floor makes the programs' write() calls.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
cases=${CASES:-200000}
long_n=${LONG_N:-100000000}
runs=${RUNS:-5}
long_runs=${LONG_RUNS:-3}

solorun=$build/solorun/solorun
twinrun=$build/twinrun/twinrun
make_cases=$build/bench/make_cases
write_floor=$build/bench/write_floor
iostream_solorun=$build/bench/iostream_solorun
iostream_twinrun=$build/bench/iostream_twinrun
for tool in "$solorun" "$twinrun" "$make_cases" "$write_floor" "$iostream_solorun" "$iostream_twinrun"; do
  if [[ ! -x $tool ]]; then
    echo "missing $tool: build first (cmake --preset release && cmake --build --preset release)" >&2
    exit 1
  fi
done
for command in hyperfine /usr/bin/time; do
  command -v "$command" >/dev/null || { echo "needs $command" >&2; exit 1; }
done

if [[ -n ${WORK_DIR:-} ]]; then
  work=$WORK_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/recurrence-e2e.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
pin=()
if [[ -n ${PIN_CPU:-} ]]; then
  pin=(taskset -c "$PIN_CPU")
fi

# A run directory: the case file and nothing else.
fresh_dir() {
  rm -rf "$1"
  mkdir -p "$1"
  ln -s "$2" "$1/ins.dat"
}

# Peak resident set size in kB of one run of $2 in directory $1; the run's
# standard output goes to stdout.txt there.
peak_rss() {
  (cd "$1" && "${pin[@]}" /usr/bin/time -f %M -o rss.txt "$2" >stdout.txt)
  cat "$1/rss.txt"
}

# The write() calls of a run as "file length" lines, for comparison.
write_calls() {
  (cd "$1" && strace -y -qq -e trace=write -e signal=none -s 0 -o ../"$(basename "$1")".strace "${@:2}" >stdout.txt)
  sed -E 's/^write\([0-9]+<([^>]*)>, .*\) = ([0-9]+)$/\1 \2/; s|^[^ ]*/||' "$1.strace"
}

echo "== case files in $work"
"$make_cases" cases "$cases" 3 "$work/many.dat"
"$make_cases" cases 2000 3 "$work/few.dat"
"$make_cases" cases 300 3 "$work/check.dat"
"$make_cases" long "$long_n" "$work/long.dat"
"$make_cases" long 10000 "$work/short.dat"

declare -A rss
declare -A median

for program in solorun twinrun; do
  binary=${!program}
  baseline_var=iostream_$program
  baseline=${!baseline_var}
  files=(out.dat)
  [[ $program == twinrun ]] && files=(gout.dat tout.dat)

  if command -v strace >/dev/null; then
    fresh_dir "$work/$program-check/ref" "$work/check.dat"
    write_calls "$work/$program-check/ref" "$binary" >"$work/$program-check/ref.calls"
    fresh_dir "$work/$program-check/floor" "$work/check.dat"
    write_calls "$work/$program-check/floor" "$write_floor" "$program" "$work/$program-check/ref" \
      >"$work/$program-check/floor.calls"
    if cmp -s "$work/$program-check/ref.calls" "$work/$program-check/floor.calls"; then
      echo "== $program: write_floor makes the same $(wc -l <"$work/$program-check/ref.calls") write() calls (strace, 300 cases)"
    else
      echo "== $program: write_floor does NOT make the same write() calls" >&2
      exit 1
    fi
  else
    echo "== strace not installed: write() calls of the floor not compared"
  fi

  for input in many long; do
    dir=$work/$program-$input
    fresh_dir "$dir/expected" "$work/$input.dat"
    rss[$program-$input]=$(peak_rss "$dir/expected" "$binary")
    small=few
    [[ $input == long ]] && small=short
    fresh_dir "$dir/small" "$work/$small.dat"
    rss[$program-$small]=$(peak_rss "$dir/small" "$binary")

    fresh_dir "$dir/program" "$work/$input.dat"
    fresh_dir "$dir/floor" "$work/$input.dat"
    fresh_dir "$dir/iostream" "$work/$input.dat"
    (cd "$dir/floor" && "$write_floor" "$program" "$dir/expected" >stdout.txt)
    (cd "$dir/iostream" && "$baseline" >stdout.txt)
    for file in "${files[@]}" stdout.txt; do
      cmp -s "$dir/expected/$file" "$dir/floor/$file" || { echo "write_floor wrote a different $file" >&2; exit 1; }
      if ! cmp -s "$dir/expected/$file" "$dir/iostream/$file"; then
        echo "   (the iostream baseline's $file differs from $program's: -0 for 0, say)"
      fi
    done

    count=$runs
    warmup=(--warmup 1)
    if [[ $input == long ]]; then
      count=$long_runs
      warmup=()
    fi
    echo "== $program on $input.dat, $count runs"
    "${pin[@]}" hyperfine --style basic "${warmup[@]}" --runs "$count" --export-csv "$dir/times.csv" \
      -n "$program" "cd '$dir/program' && '$binary' >stdout.txt" \
      -n "write_floor" "cd '$dir/floor' && '$write_floor' $program '$dir/expected' >stdout.txt" \
      -n "iostream" "cd '$dir/iostream' && '$baseline' >stdout.txt"
    while IFS=, read -r name _ _ med _; do
      [[ $name == command ]] && continue
      median[$program-$input-$name]=$med
    done <"$dir/times.csv"
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" -v op="$3" 'BEGIN { ok = op == "<=" ? r <= t : r >= t; printf "%s", ok ? "met" : "MISSED" }'; }

echo
echo "== medians in seconds"
printf '%-22s %10s %12s %10s\n' "run" "program" "write_floor" "iostream"
for program in solorun twinrun; do
  for input in many long; do
    printf '%-22s %10.3f %12.3f %10.3f\n' "$program $input.dat" "${median[$program-$input-$program]}" \
      "${median[$program-$input-write_floor]}" "${median[$program-$input-iostream]}"
  done
done

echo
echo "== ratios ($cases cases of n = 3; one case of n = $long_n)"
for program in solorun twinrun; do
  for input in many long; do
    p=${median[$program-$input-$program]}
    to_floor=$(ratio "$p" "${median[$program-$input-write_floor]}")
    to_iostream=$(ratio "$p" "${median[$program-$input-iostream]}")
    if [[ $input == many ]]; then
      printf '%-22s %s / write_floor = %s (target <= 1.2: %s), / iostream = %s (target <= 0.6: %s)\n' \
        "$program $input.dat" "$program" "$to_floor" "$(verdict "$to_floor" 1.2 "<=")" \
        "$to_iostream" "$(verdict "$to_iostream" 0.6 "<=")"
    else
      printf '%-22s %s / iostream = %s (compute-bound: the write floor is %s s)\n' "$program $input.dat" "$program" \
        "$to_iostream" "${median[$program-$input-write_floor]}"
    fi
  done
done

echo
echo "== peak RSS in kB"
for program in solorun twinrun; do
  echo "$program: 2000 cases ${rss[$program-few]}, $cases cases ${rss[$program-many]};" \
    "n = 10000 ${rss[$program-short]}, n = $long_n ${rss[$program-long]}"
done
