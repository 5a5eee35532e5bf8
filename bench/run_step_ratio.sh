#!/usr/bin/env bash
# The hardware kernel step against the x87 yardstick, side by side in one run:
# x87_step_floor (from ../shared/yardsticks) and solorun of a GCC and a Clang
# Release build on the same one-case file, interleaved round by round in
# rotated order, pinned to one CPU. Prints the minimum and the median ns per
# step of each and the ratios of the minima against the floor.
#
# Usage: bench/run_step_ratio.sh [gcc solorun] [clang solorun]
#        (default build/ci/solorun/solorun and build/ci-clang/solorun/solorun)
# Environment: ROUNDS (7), PIN_CPU (14), FLOOR (the yardstick's binary;
# built into build/yardsticks when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
gccRun=$(realpath "${1:-$root/build/ci/solorun/solorun}")
clangRun=$(realpath "${2:-$root/build/ci-clang/solorun/solorun}")
floor=${FLOOR:-$root/build/yardsticks/x87_step_floor}
rounds=${ROUNDS:-7}
pin=(taskset -c "${PIN_CPU:-14}")
if [[ ! -x $floor ]]; then
  "$root/../shared/yardsticks/build.sh" "$(dirname "$floor")" >/dev/null
fi

# Terms and sums stay normal over the whole case, so the x87 never takes its
# slow paths.
n=5000000
caseArgs=(-1.3 3.9 1.8 -9 -9.72 -5.61 0.5 1 -5.57 8.4 8.36 9.75)
steps=$((n - 2))
work=$(mktemp -d /tmp/step-ratio.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '1\n%s %s\n' "$n" "${caseArgs[*]}" >"$work/ins.dat"

names=(floor gcc clang)
run_one() {
  case $1 in
    floor) "${pin[@]}" "$floor" "$n" "${caseArgs[@]}" ;;
    gcc) (cd "$work" && "${pin[@]}" "$gccRun") ;;
    clang) (cd "$work" && "${pin[@]}" "$clangRun") ;;
  esac
}

# The same results first: solorun's six digits against the floor's %.17g.
expected=$(run_one floor | awk '{ printf "x %g y %g z %g u %g", $1, $2, $3, $4 }')
for name in gcc clang; do
  got=$(run_one "$name" | sed -n 2p | tr -d '\r' | sed 's/^ *//')
  if [[ $got != "$expected" ]]; then
    echo "$name solorun gives '$got', the floor '$expected'" >&2
    exit 1
  fi
done

for ((round = 0; round < rounds; ++round)); do
  for ((i = 0; i < ${#names[@]}; ++i)); do
    name=${names[$(((i + round) % ${#names[@]}))]}
    start=$(date +%s%N)
    run_one "$name" >/dev/null
    end=$(date +%s%N)
    echo "$name $(((end - start)))" >>"$work/times.txt"
  done
done

awk -v steps="$steps" -v rounds="$rounds" '
  { t[$1, ++count[$1]] = $2 / steps }
  END {
    split("floor gcc clang", order, " ")
    for (k = 1; k <= 3; ++k) {
      name = order[k]; c = count[name]
      for (i = 1; i <= c; ++i) v[i] = t[name, i]
      for (i = 2; i <= c; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { s = v[j]; v[j] = v[j - 1]; v[j - 1] = s }
      minimum[name] = v[1]; median[name] = v[int((c + 1) / 2)]
    }
    printf "ns per step, %d rounds (minimum, median):\n", rounds
    printf "  x87_step_floor   %6.1f  %6.1f\n", minimum["floor"], median["floor"]
    printf "  solorun GCC      %6.1f  %6.1f   ratio %.3f\n", minimum["gcc"], median["gcc"], minimum["gcc"] / minimum["floor"]
    printf "  solorun Clang    %6.1f  %6.1f   ratio %.3f\n", minimum["clang"], median["clang"], minimum["clang"] / minimum["floor"]
  }' "$work/times.txt"
