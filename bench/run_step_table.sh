#!/usr/bin/env bash
# The step table of bench/README.md from a clone: builds solorun (Release,
# nothing else) in the six configurations it lists, under build/step/, and
# times them all in the same rounds with run_step_ratio.sh:
#   gcc, clang        the hardware type, GCC 12 and Clang 14 (the default build)
#   gcc-store         RECURRENCE_X87_STORE_ROUNDING=ON, every value rounded by a store
#   gcc-register      RECURRENCE_X87_ROUNDING_CHOICE=OFF, always in the register
#                     (timed as "register")
#   gcc-soft, clang-soft  RECURRENCE_SOFT_EXTENDED=ON, the software type
# A configured folder is built again (an edit shows), never configured again.
#
# Usage: bench/run_step_table.sh
# Environment: JOBS (4 compile jobs), and whatever run_step_ratio.sh takes
# (ROUNDS, PIN_CPU, EXTRA, CALLGRIND, YARDSTICKS, FLOOR), passed on.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
builds=$root/build/step
declare -A options=(
  [gcc]="-DCMAKE_CXX_COMPILER=g++"
  [clang]="-DCMAKE_CXX_COMPILER=clang++"
  [gcc-store]="-DCMAKE_CXX_COMPILER=g++ -DRECURRENCE_X87_STORE_ROUNDING=ON"
  [gcc-register]="-DCMAKE_CXX_COMPILER=g++ -DRECURRENCE_X87_ROUNDING_CHOICE=OFF"
  [gcc-soft]="-DCMAKE_CXX_COMPILER=g++ -DRECURRENCE_SOFT_EXTENDED=ON"
  [clang-soft]="-DCMAKE_CXX_COMPILER=clang++ -DRECURRENCE_SOFT_EXTENDED=ON"
)
for name in gcc clang gcc-store gcc-register gcc-soft clang-soft; do
  if [[ ! -f $builds/$name/CMakeCache.txt ]]; then
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$builds/$name" -DCMAKE_BUILD_TYPE=Release ${options[$name]} >/dev/null
  fi
  echo "== building $builds/$name"
  cmake --build "$builds/$name" --target solorun --parallel "${JOBS:-4}" >/dev/null
done

SOFT_GCC=$builds/gcc-soft/solorun/solorun SOFT_CLANG=$builds/clang-soft/solorun/solorun \
  exec "$root/bench/run_step_ratio.sh" "$builds/gcc/solorun/solorun" "$builds/clang/solorun/solorun" \
  "$builds/gcc-store/solorun/solorun" "$builds/gcc-register/solorun/solorun"
