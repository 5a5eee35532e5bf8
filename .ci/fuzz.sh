#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, Clang) and fuzzes each one for a
# bounded time, starting from its seed corpus: the first argument or
# FUZZ_SECONDS, 60 s by default. Fails on any crash, sanitizer report, leak,
# slow input or out-of-memory; the input that caused it is kept under
# build/fuzz/artifacts/. New inputs go to a scratch copy, never to the
# committed corpus. The targets run side by side on up to FUZZ_JOBS cores
# (by default the number of cores, at most one per target).
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

seconds=${1:-${FUZZ_SECONDS:-60}}
targets=(case_reader number_format report_writer kernel kernel_soft)
declare -A corpus=([kernel_soft]=kernel)  # the kernel targets read the same records
jobs=${FUZZ_JOBS:-$(nproc)}

# libFuzzer and the sanitizer runtimes of Clang.
if ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed"; then
  echo "installing: libclang-rt-14-dev"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q libclang-rt-14-dev
fi

cmake --workflow --preset fuzz  # also replays each seed corpus

artifacts=build/fuzz/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf "$artifacts"

fuzz() {
  local name=$1
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                 -artifact_prefix="$artifacts/$name/")
  if [[ -f tests/fuzz/$name.dict ]]; then
    options+=(-dict="tests/fuzz/$name.dict")
  fi
  mkdir -p "$scratch/$name" "$scratch/$name.tmp" "$artifacts/$name"
  # Any scratch file of a target goes where the trap removes it.
  TMPDIR="$scratch/$name.tmp" build/fuzz/tests/fuzz/fuzz_"$name" "${options[@]}" "$scratch/$name" \
    "tests/fuzz/corpus/${corpus[$name]:-$name}" > "$scratch/$name.log" 2>&1
}

echo "fuzzing ${targets[*]} for $seconds s each, $jobs at a time"
failures=0
report() {
  local name=$1 status=$2
  if ((status == 0)); then
    echo "fuzz_$name: $(grep -E '^(Done|stat::number_of_executed_units)' "$scratch/$name.log" | tr '\n' ' ')"
  else
    echo "fuzz_$name FAILED (status $status); the end of its log:"
    tail -n 60 "$scratch/$name.log"
    ls -l "$artifacts/$name"
    failures=$((failures + 1))
  fi
}
declare -A names=()  # by process id
collect() {
  local finished status=0
  wait -n -p finished "${!names[@]}" || status=$?
  report "${names[$finished]}" "$status"
  unset "names[$finished]"
}
for name in "${targets[@]}"; do
  while ((${#names[@]} >= jobs)); do
    collect
  done
  fuzz "$name" &
  names[$!]=$name
done
while ((${#names[@]})); do
  collect
done

if ((failures)); then
  echo "$failures fuzz target(s) failed"
  exit 1
fi
echo "no fuzz target found anything"
