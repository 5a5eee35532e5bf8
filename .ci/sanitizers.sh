#!/usr/bin/env bash
# The whole build and test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer, under GCC and under Clang. The end-to-end tests
# run the instrumented programs, and any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset asan
cmake --workflow --preset asan-clang
