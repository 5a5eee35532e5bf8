#!/usr/bin/env bash
# The software type's step against its own latency model, in one run: the
# latencies of SoftExtended's operations on dependent chains
# (soft_extended_latency), fed to the yardsticks' latency model
# (critical_path.py: add, multiply, divide, the rounding to binary64 and abs
# of the software type in place of the x87's), next to the step of solorun
# built with the software type forced, on the case of run_step_ratio.sh,
# pinned to one CPU. Prints the latencies, the model's ns per step, the
# measured minimum and median and their ratio to the model, and with
# CALLGRIND=1 the instructions per step (10^5 + 2 steps minus 2 steps).
#
# Usage: bench/soft_step_model.sh [soft solorun] [soft_extended_latency]
#        (default build/ci-soft/solorun/solorun and
#        build/ci-soft/bench/soft_extended_latency)
# Environment: ROUNDS (7), PIN_CPU (14), YARDSTICKS (../shared/yardsticks),
# CALLGRIND (0).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
solorun=$(realpath "${1:-$root/build/ci-soft/solorun/solorun}")
latency=$(realpath "${2:-$root/build/ci-soft/bench/soft_extended_latency}")
yardsticks=${YARDSTICKS:-$root/../shared/yardsticks}
rounds=${ROUNDS:-7}
pin=(taskset -c "${PIN_CPU:-14}")

n=5000000
caseArgs=(-1.3 3.9 1.8 -9 -9.72 -5.61 0.5 1 -5.57 8.4 8.36 9.75)
work=$(mktemp -d /tmp/soft-model.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '1\n%s %s\n' "$n" "${caseArgs[*]}" >"$work/ins.dat"

"${pin[@]}" "$latency" >"$work/latency.txt"
cat "$work/latency.txt"
# The rounding alone is the add-and-round chain less the add; abs the same.
read -r ghz add mul div round abs < <(awk '
  /^clock/ { ghz = $2 } $3 == "ns" { c[$1] = $4 }
  END { r = c["add+round"] - c["add"]; a = c["abs"] - c["add"]
        if (r < 0) r = 0
        if (a < 0) a = 0
        printf "%s %s %s %s %.1f %.1f\n", ghz, c["add"], c["multiply"], c["divide"], r, a }' \
  "$work/latency.txt")
modelNs=$("$yardsticks/critical_path.py" --ghz "$ghz" --add "$add" --mul "$mul" --div "$div" --round "$round" \
  --abs "$abs" --case "$n" "${caseArgs[@]}" | awk '/^predicted +\+0 rewritten/ { print $(NF - 1) }')
echo "model fed with: add $add, mul $mul, div $div, round $round, abs $abs cycles; clock $ghz GHz"

times=()
for ((round = 0; round < rounds; ++round)); do
  start=$(date +%s%N)
  (cd "$work" && "${pin[@]}" "$solorun" >/dev/null)
  end=$(date +%s%N)
  times+=("$(((end - start)))")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v steps=$((n - 2)) -v model="$modelNs" -v ghz="$ghz" '
  { t[NR] = $1 / steps }
  END {
    printf "latency model: %.1f ns per step (%.0f cycles)\n", model, model * ghz
    printf "measured step: minimum %.1f ns (%.0f cycles), median %.1f ns; minimum / model %.2f\n",
      t[1], t[1] * ghz, t[int((NR + 1) / 2)], t[1] / model
  }'

if [[ ${CALLGRIND:-0} == 1 ]]; then
  mkdir "$work/short" "$work/long"
  printf '1\n2 %s\n' "${caseArgs[*]}" >"$work/short/ins.dat"
  printf '1\n100002 %s\n' "${caseArgs[*]}" >"$work/long/ins.dat"
  instructions() {
    (cd "$1" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$solorun" >/dev/null 2>"$work/valgrind.txt")
    awk '/Collected/ { print $NF }' "$work/valgrind.txt"
  }
  long=$(instructions "$work/long")
  short=$(instructions "$work/short")
  echo "instructions per step (callgrind): $(((long - short) / 100000))"
fi
