#!/usr/bin/env bash
# Builds with value-changing floating-point flags: the configuration refuses
# -ffast-math and -Ofast (in the common and in the per-configuration flags)
# with a message that names them; with RECURRENCE_ALLOW_UNSAFE_MATH_FLAGS=ON
# a -ffast-math build links the compiler's fast-math start-up file (which
# sets flush to zero and denormals-are-zero before main), and both programs
# must still give the bytes of build/ci (which it expects) on the shipped case
# files and on the cases with subnormal terms: standard output, every results
# file and the exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/same_bytes.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

refused() {
  local log=$scratch/refused.txt
  if cmake -S . -B "$scratch/refused" -DCMAKE_BUILD_TYPE=Release "$@" > "$log" 2>&1; then
    echo "configured with $* although it should refuse"
    failures=$((failures + 1))
  elif ! tr -s ' \n' ' ' < "$log" | grep -q -e "Floating-point flags that change results: $expected"; then
    echo "refused $* without naming $expected:"
    cat "$log"
    failures=$((failures + 1))
  else
    echo "refused: $*"
  fi
  rm -rf "$scratch/refused"
}
expected="-ffast-math (in CMAKE_CXX_FLAGS)"
refused -DCMAKE_CXX_FLAGS=-ffast-math
expected="-Ofast (in CMAKE_CXX_FLAGS_RELEASE)"
refused "-DCMAKE_CXX_FLAGS_RELEASE=-Ofast -DNDEBUG"
expected="-funsafe-math-optimizations (in CMAKE_EXE_LINKER_FLAGS)"
refused -DCMAKE_EXE_LINKER_FLAGS=-funsafe-math-optimizations

build=build/fast-math
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-ffast-math \
  -DRECURRENCE_ALLOW_UNSAFE_MATH_FLAGS=ON -DRECURRENCE_WERROR=ON > "$scratch/configure.txt" 2>&1 ||
  { cat "$scratch/configure.txt"; exit 1; }
cmake --build "$build" --target solorun twinrun
# The test means something only where the link pulled in the start-up file.
for program in solorun twinrun; do
  nm "$build/$program/$program" > "$scratch/symbols.txt"
  if ! grep -q ' set_fast_math$' "$scratch/symbols.txt"; then
    echo "$build/$program/$program was linked without the fast-math start-up file"
    failures=$((failures + 1))
  fi
done

for caseFile in examples/ins.dat tests/data/finite_cases.dat tests/data/special_cases.dat tests/data/subnormal_cases.dat; do
  for program in solorun twinrun; do
    for tree in ci fast-math; do
      runInFolder "$scratch/$tree" "$caseFile" "$PWD/build/$tree/$program/$program"
    done
    if sameBytes "$scratch/ci" "$scratch/fast-math" "with -ffast-math: $program on $caseFile"; then
      echo "same bytes with -ffast-math: $program on $caseFile"
    else
      failures=$((failures + 1))
    fi
  done
done
if ((failures)); then
  echo "$failures fast-math checks failed"
  exit 1
fi
