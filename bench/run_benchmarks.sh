#!/usr/bin/env bash
# Runs the Google Benchmark programs (the kernel with the hardware type and
# its floor loop, the reader, formatReal; then the kernel copy built with the
# software type) and prints the ratios against their targets, from the
# medians of interleaved repetitions.
#
# Usage: bench/run_benchmarks.sh [build dir]      (default build/ci)
# Environment: REPETITIONS (5), PIN_CPU (a CPU number for taskset -c).
# Extra Google Benchmark flags go in BENCH_FLAGS (--benchmark_filter=..., say).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/ci}" && pwd)
repetitions=${REPETITIONS:-5}
work=$(mktemp -d /tmp/recurrence-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
pin=()
if [[ -n ${PIN_CPU:-} ]]; then
  pin=(taskset -c "$PIN_CPU")
fi

run() {
  # shellcheck disable=SC2086
  "${pin[@]}" "$1" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_out="$2" --benchmark_out_format=json ${BENCH_FLAGS:-}
}

if [[ ! -x $build/bench/recurrence_bench ]]; then
  echo "missing $build/bench/recurrence_bench: build first (cmake --workflow --preset ci, or the preset ci-clang or ci-soft)" >&2
  exit 1
fi
run "$build/bench/recurrence_bench" "$work/main.json"

# "name cpu_time_in_ns" for every median in the JSON reports.
medians() {
  awk '
    /"name":/ { name = $0; sub(/.*"name": "/, "", name); sub(/_median".*/, "", name); median = $0 ~ /_median"/ }
    /"cpu_time":/ { t = $0; sub(/.*: /, "", t); sub(/,.*/, "", t) }
    /"time_unit":/ {
      u = $0; sub(/.*: "/, "", u); sub(/".*/, "", u)
      scale = u == "ms" ? 1e6 : u == "us" ? 1e3 : u == "s" ? 1e9 : 1
      if (median) print name, t * scale
    }' "$@"
}
medians "$work"/*.json >"$work/medians.txt"

time_of() { awk -v n="$1" '$1 == n { print $2 }' "$work/medians.txt"; }
report() {
  # label, numerator, denominator, target relation, target
  local num den
  num=$(time_of "$2")
  den=$(time_of "$3")
  if [[ -z $num || -z $den ]]; then
    printf '%-44s not measured\n' "$1"
    return
  fi
  awk -v label="$1" -v a="$num" -v b="$den" -v op="${4:-}" -v t="${5:-}" 'BEGIN {
    r = a / b
    if (op == "") { printf "%-44s %6.2f\n", label, r; exit }
    ok = op == "<=" ? r <= t : r >= t
    printf "%-44s %6.2f   (target %s %s: %s)\n", label, r, op, t, ok ? "met" : "MISSED"
  }'
}

echo
echo "== medians (ns per iteration)"
cat "$work/medians.txt"
echo
echo "== ratios"
report "hardware kernel step / floor loop" kernel_step/hardware kernel_step/floor "<=" 1.1
# The step's targets are against the x87 yardstick: run_step_ratio.sh.
report "software kernel step / hardware kernel step" kernel_step/software kernel_step/hardware
report "CaseReader MB/s / ifstream >> MB/s" reader/ifstream reader/CaseReader ">=" 5
report "CaseReader MB/s / strtod MB/s" reader/strtod reader/CaseReader ">=" 1
report "formatReal ns / snprintf(\"%g\") ns" format/formatReal format/snprintf "<=" 1
