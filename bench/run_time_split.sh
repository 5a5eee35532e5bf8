#!/usr/bin/env bash
# How the time of solorun and twinrun on many short cases divides: the
# system's share (the write() calls, one per line, and the reads) against the
# program's own, from GNU time; and the program's own instructions (callgrind)
# (main and what it calls) divided between reading the case file, the step,
# formatting the numbers, and the rest (the report lines put together and
# handed to write()).
#
# Usage: bench/run_time_split.sh [build dir]      (default build/ci)
# Environment: CASES (200000, the timed runs), CALLGRIND_CASES (20000),
#   RUNS (5; the run of least wall time counts), PIN_CPU (taskset -c).
# Needs GNU time (/usr/bin/time) and valgrind.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/ci}" && pwd)
cases=${CASES:-200000}
callgrindCases=${CALLGRIND_CASES:-20000}
runs=${RUNS:-5}
pin=()
[[ -z ${PIN_CPU:-} ]] || pin=(taskset -c "$PIN_CPU")
for tool in "$build/solorun/solorun" "$build/twinrun/twinrun" "$build/bench/make_cases"; do
  [[ -x $tool ]] || { echo "missing $tool: build first (cmake --workflow --preset ci)" >&2; exit 1; }
done
command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }

work=$(mktemp -d /tmp/recurrence-split.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_cases" cases "$cases" 3 "$work/many.dat" >/dev/null
"$build/bench/make_cases" cases "$callgrindCases" 3 "$work/few.dat" >/dev/null

for program in solorun twinrun; do
  binary=$build/$program/$program
  mkdir -p "$work/$program" "$work/$program-callgrind"
  ln -sf "$work/many.dat" "$work/$program/ins.dat"
  ln -sf "$work/few.dat" "$work/$program-callgrind/ins.dat"
  # "wall user system" in seconds of each run; the least wall time counts.
  for ((run = 0; run < runs; ++run)); do
    (cd "$work/$program" && "${pin[@]}" /usr/bin/time -f '%e %U %S' -o time.txt "$binary" >stdout.txt)
    cat "$work/$program/time.txt" >>"$work/$program.times"
  done
  read -r wall user system < <(sort -g "$work/$program.times" | head -1)

  (cd "$work/$program-callgrind" && "${pin[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/$program.out" \
    "$binary" >stdout.txt 2>valgrind.txt)
  # Inclusive instructions of the functions that stand for each part.
  callgrind_annotate --inclusive=yes --threshold=100 "$work/$program.out" >"$work/$program.annotated"
  awk -v program="$program" -v wall="$wall" -v user="$user" -v sys="$system" -v cases="$cases" '
    function count(text) { gsub(/,/, "", text); return text + 0 }
    / [^ ]*:main \[/ { total = count($1) }
    /formats::CaseReader::readCaseRecord\(/ { reading += count($1) }
    /::run\(kernel::CaseRecord const&\)/ { step += count($1) }
    /formats::formatReal\(double, char\*\)/ || /formats::formatCount\(int, char\*\)/ { formatting += count($1) }
    END {
      rest = total - reading - step - formatting
      printf "%s, %d cases of n = 3: %.3f s wall, %.3f s user, %.3f s system (%.0f%% of user + system)\n",
        program, cases, wall, user, sys, 100 * sys / (user + sys)
      printf "  its own instructions (callgrind): %.1fk a case: reading %.0f%%, the step %.0f%%, formatting %.0f%%," \
        " the rest (lines put together, write() called) %.0f%%\n",
        total / 1000 / '"$callgrindCases"', 100 * reading / total, 100 * step / total, 100 * formatting / total, 100 * rest / total
    }' "$work/$program.annotated"
done
