#!/usr/bin/env bash
# End-to-end timings of solorun and twinrun, each against
#   - write_floor: the same write() calls with the same bytes, nothing computed;
#   - the iostream baseline: the program a user would write with >> and <<;
# on a file of many short cases and on one long case, plus the peak RSS of
# each program at two sizes of each input.
#
# The runs are interleaved: each round runs every command once, in an order
# rotated from round to round, so a change in the machine's load hits all of
# them alike. Ratios are of medians, and of minima (the least disturbed runs).
#
# Given a store build and an always-in-register build of the same commit
# (RECURRENCE_X87_STORE_ROUNDING=ON, RECURRENCE_X87_ROUNDING_CHOICE=OFF), it
# also times the build against both, interleaved in the same rounds, solorun
# and twinrun, on the files of the x87 rounding paths: 10^5 cases of n = 3,
# 30,000 of n = 100, 3,000 of n = 1000, 300 of n = 16384, one case of
# n = 20,000, one of n = 5e6, 2,000 cases of n from 3 to 50,000 mixed, and
# one case of n = 10^6 whose terms keep leaving the binary64 normal range
# (limits). The target: the build within 3% of the faster of the two.
#
# Usage: bench/run_end_to_end.sh [build dir [store build dir register build dir]]
#        (default build/ci)
# Environment: CASES (200000), LONG_N (100000000), RUNS (7), LONG_RUNS (3),
#   WORK_DIR (a fresh directory under /tmp, removed at the end unless given),
#   PIN_CPU (a CPU number: run everything under taskset -c on it),
#   PATH_RUNS (3, rounds of the rounding-path files), PATHS_ONLY (0; 1: the
#   rounding-path files only), PATH_FILES (a few of n3 n100 n1000 n16384
#   one20000 one5e6 mixed limits; all of them).
# Needs GNU time (/usr/bin/time, Debian package time) for the peak RSS;
# strace, when installed, confirms that the floor makes the programs' write()
# calls.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/ci}" && pwd)
cases=${CASES:-200000}
long_n=${LONG_N:-100000000}
runs=${RUNS:-7}
long_runs=${LONG_RUNS:-3}

store_build=${2:+$(cd "$2" && pwd)}
register_build=${3:+$(cd "$3" && pwd)}
if [[ -n $store_build && -z $register_build ]]; then
  echo "give both the store build and the register build" >&2
  exit 1
fi
path_runs=${PATH_RUNS:-3}
paths_only=${PATHS_ONLY:-0}

solorun=$build/solorun/solorun
twinrun=$build/twinrun/twinrun
make_cases=$build/bench/make_cases
write_floor=$build/bench/write_floor
iostream_solorun=$build/bench/iostream_solorun
iostream_twinrun=$build/bench/iostream_twinrun
for tool in "$solorun" "$twinrun" "$make_cases" "$write_floor" "$iostream_solorun" "$iostream_twinrun" \
  ${store_build:+"$store_build/solorun/solorun" "$store_build/twinrun/twinrun"} \
  ${register_build:+"$register_build/solorun/solorun" "$register_build/twinrun/twinrun"}; do
  if [[ ! -x $tool ]]; then
    echo "missing $tool: build first (cmake --workflow --preset ci)" >&2
    exit 1
  fi
done
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }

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

# interleave file rounds warmups name command [name command...]: appends
# "name seconds" per run to file, after warmup rounds that are not recorded.
interleave() {
  local file=$1 rounds=$2 warmups=$3
  shift 3
  local names=() commands=()
  while (($#)); do
    names+=("$1")
    commands+=("$2")
    shift 2
  done
  local n=${#names[@]} round i j start end
  for ((round = -warmups; round < rounds; ++round)); do
    for ((i = 0; i < n; ++i)); do
      j=$(((i + round + n * warmups) % n))
      start=$EPOCHREALTIME
      (eval "${commands[j]}")
      end=$EPOCHREALTIME
      if ((round >= 0)); then
        echo "${names[j]} $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')" >>"$file"
      fi
    done
  done
}

# "median minimum" of the times of one name.
statistics() {
  awk -v n="$2" '$1 == n { print $2 }' "$1" | sort -g | awk '
    { t[NR] = $1 }
    END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print m, t[1] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" -v op="$3" 'BEGIN { ok = op == "<=" ? r <= t : r >= t; printf "%s", ok ? "met" : "MISSED" }'; }

# The x87 rounding paths: the build against the store build and the
# always-in-register build, the same bytes first.
if [[ -n $store_build ]]; then
  echo "== rounding-path files in $work/paths"
  mkdir -p "$work/paths"
  "$make_cases" cases 100000 3 "$work/paths/n3.dat"
  "$make_cases" steady 30000 100 "$work/paths/n100.dat"
  "$make_cases" steady 3000 1000 "$work/paths/n1000.dat"
  "$make_cases" steady 300 16384 "$work/paths/n16384.dat"
  "$make_cases" long 20000 "$work/paths/one20000.dat"
  "$make_cases" long 5000000 "$work/paths/one5e6.dat"
  "$make_cases" mixed 2000 50000 "$work/paths/mixed.dat"
  # Terms scaled by 1e150: values keep falling below 2^-1022 (make_cases
  # refuses such a file).
  printf '1\n1000000 -1.3 3.9 1.8 -9\n-9.72e150 -5.61e150 0.5e150 1e150\n-5.57e150 8.4e150 8.36e150 9.75e150\n' \
    >"$work/paths/limits.dat"
  read -r -a path_files <<<"${PATH_FILES:-n3 n100 n1000 n16384 one20000 one5e6 mixed limits}"
  declare -A path_median path_minimum
  for program in solorun twinrun; do
    files=(out.dat)
    [[ $program == twinrun ]] && files=(gout.dat tout.dat)
    for input in "${path_files[@]}"; do
      dir=$work/paths/$program-$input
      for build_name in build store register; do
        case $build_name in
          build) binary=$build/$program/$program ;;
          store) binary=$store_build/$program/$program ;;
          register) binary=$register_build/$program/$program ;;
        esac
        fresh_dir "$dir/$build_name" "$work/paths/$input.dat"
        (cd "$dir/$build_name" && "${pin[@]}" "$binary" >stdout.txt)
      done
      for file in "${files[@]}" stdout.txt; do
        for build_name in store register; do
          cmp -s "$dir/build/$file" "$dir/$build_name/$file" ||
            { echo "$program on $input.dat: the $build_name build wrote a different $file" >&2; exit 1; }
        done
      done
      rm -f "$dir/times.txt"
      interleave "$dir/times.txt" "$path_runs" 0 \
        build "cd '$dir/build' && ${pin[*]} '$build/$program/$program' >stdout.txt" \
        store "cd '$dir/store' && ${pin[*]} '$store_build/$program/$program' >stdout.txt" \
        register "cd '$dir/register' && ${pin[*]} '$register_build/$program/$program' >stdout.txt"
      for build_name in build store register; do
        read -r med least < <(statistics "$dir/times.txt" "$build_name")
        path_median[$program-$input-$build_name]=$med
        path_minimum[$program-$input-$build_name]=$least
      done
    done
  done
  echo
  echo "== rounding paths: seconds, medians of $path_runs interleaved rounds; the build against the faster"
  echo "   of the two builds, ratio of medians (of minima)"
  printf '%-8s %-10s %8s %8s %8s %16s\n' program file build store register ratio
  # The build's time against the faster of the other two: "ratio" of the statistics in $1.
  against_faster() {
    local -n stat=$1
    awk -v b="${stat[$2-$3-build]}" -v s="${stat[$2-$3-store]}" -v r="${stat[$2-$3-register]}" \
      'BEGIN { printf "%.3f", b / (s < r ? s : r) }'
  }
  for program in solorun twinrun; do
    for input in "${path_files[@]}"; do
      m=$(against_faster path_median "$program" "$input")
      n=$(against_faster path_minimum "$program" "$input")
      printf '%-8s %-10s %8.3f %8.3f %8.3f %7s (%6s)   target <= 1.03: %s\n' "$program" "$input" \
        "${path_median[$program-$input-build]}" "${path_median[$program-$input-store]}" \
        "${path_median[$program-$input-register]}" "$m" "$n" "$(verdict "$m" 1.03 "<=")"
    done
  done
  echo
fi
[[ $paths_only == 1 ]] && exit 0

echo "== case files in $work"
"$make_cases" cases "$cases" 3 "$work/many.dat"
"$make_cases" cases 2000 3 "$work/few.dat"
"$make_cases" cases 300 3 "$work/check.dat"
"$make_cases" long "$long_n" "$work/long.dat"
"$make_cases" long 10000 "$work/short.dat"

declare -A rss
declare -A median
declare -A minimum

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
    warmups=1
    if [[ $input == long ]]; then
      count=$long_runs
      warmups=0
    fi
    echo "== $program on $input.dat: $count interleaved rounds"
    rm -f "$dir/times.txt"
    interleave "$dir/times.txt" "$count" "$warmups" \
      "$program" "cd '$dir/program' && ${pin[*]} '$binary' >stdout.txt" \
      write_floor "cd '$dir/floor' && ${pin[*]} '$write_floor' $program '$dir/expected' >stdout.txt" \
      iostream "cd '$dir/iostream' && ${pin[*]} '$baseline' >stdout.txt"
    for name in "$program" write_floor iostream; do
      read -r med least < <(statistics "$dir/times.txt" "$name")
      median[$program-$input-$name]=$med
      minimum[$program-$input-$name]=$least
    done
  done
done

echo
echo "== seconds: median (minimum)"
printf '%-20s %18s %18s %18s\n' "run" "program" "write_floor" "iostream"
for program in solorun twinrun; do
  for input in many long; do
    row=()
    for name in "$program" write_floor iostream; do
      row+=("$(printf '%.3f (%.3f)' "${median[$program-$input-$name]}" "${minimum[$program-$input-$name]}")")
    done
    printf '%-20s %18s %18s %18s\n' "$program $input.dat" "${row[@]}"
  done
done

# label program input against target: the ratio of medians, then of minima.
report() {
  local m n
  m=$(ratio "${median[$2-$3-$2]}" "${median[$2-$3-$4]}")
  n=$(ratio "${minimum[$2-$3-$2]}" "${minimum[$2-$3-$4]}")
  if [[ -n ${5:-} ]]; then
    printf '%-34s %5s (%5s)   target <= %s: %s\n' "$1" "$m" "$n" "$5" "$(verdict "$m" "$5" "<=")"
  else
    printf '%-34s %5s (%5s)\n' "$1" "$m" "$n"
  fi
}

echo
echo "== ratios of medians (of minima); $cases cases of n = 3, one case of n = $long_n"
for program in solorun twinrun; do
  report "$program / write_floor, many cases" "$program" many write_floor 1.1
  report "$program / iostream, many cases" "$program" many iostream 0.6
  report "$program / iostream, one long case" "$program" long iostream
done

echo
echo "== peak RSS in kB"
for program in solorun twinrun; do
  echo "$program: 2000 cases ${rss[$program-few]}, $cases cases ${rss[$program-many]};" \
    "n = 10000 ${rss[$program-short]}, n = $long_n ${rss[$program-long]}"
done
