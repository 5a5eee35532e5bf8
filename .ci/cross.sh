#!/usr/bin/env bash
# The same bytes on every platform: builds for Debian's other architectures,
# i686 (run natively), armhf, aarch64, ppc64el, riscv64 and big-endian s390x
# Linux (run under qemu-user), and for Windows (mingw-w64, run under wine,
# packed into the Windows .zip), runs their test suites, then runs
# both programs of every build, and those unpacked from the .zip, on the
# shipped case files and compares standard output, every results file and the
# exit status with the native build's, byte for byte. Expects build/ci,
# build/ci-soft and build/ci-twin-software (twinrun with instance B on the
# software type).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/same_bytes.sh

linuxBuilds=(i686 armhf aarch64 ppc64el riscv64 s390x)
for build in "${linuxBuilds[@]}"; do
  cmake --workflow --preset "$build"
done
cmake --workflow --preset mingw
# wine quiet, and in the prefix the mingw build made for its tests.
export WINEDEBUG=-all WINEPREFIX="$PWD/build/mingw/wine-prefix"

declare -A launcher=(
  [ci]=""
  [ci-soft]=""
  [ci-twin-software]=""
  [i686]=""
  [armhf]="qemu-arm -L /usr/arm-linux-gnueabihf"
  [aarch64]="qemu-aarch64 -L /usr/aarch64-linux-gnu"
  [ppc64el]="qemu-ppc64le -L /usr/powerpc64le-linux-gnu"
  [riscv64]="qemu-riscv64 -L /usr/riscv64-linux-gnu"
  [s390x]="qemu-s390x -L /usr/s390x-linux-gnu"
  [mingw]="wine"
  [mingw-zip]="wine"
)
declare -A suffix=([mingw]=".exe" [mingw-zip]=".exe")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
zips=(build/mingw/recurrence-*-win64.zip)
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$OLDPWD/${zips[0]}")
zipped=$(echo "$scratch"/zip/recurrence-*-win64)
# What a Windows user reads: the manual pages as HTML, the licence, the notes.
for path in solorun.html twinrun.html LICENSE CHANGELOG.md README.md; do
  if [[ ! -f $zipped/share/doc/recurrence/$path ]]; then
    echo "${zips[0]} lacks share/doc/recurrence/$path"
    exit 1
  fi
done
failures=0
for caseFile in examples/ins.dat tests/data/finite_cases.dat tests/data/special_cases.dat; do
  for program in solorun twinrun; do
    for build in ci ci-soft ci-twin-software "${linuxBuilds[@]}" mingw mingw-zip; do
      binary="$PWD/build/$build/$program/$program${suffix[$build]:-}"
      [[ $build != mingw-zip ]] || binary="$zipped/bin/$program.exe"
      # The launcher (qemu, wine) is a word or none.
      # shellcheck disable=SC2086
      runInFolder "$scratch/$build" "$caseFile" ${launcher[$build]} "$binary"
    done
    for build in ci-soft ci-twin-software "${linuxBuilds[@]}" mingw mingw-zip; do
      sameBytes "$scratch/ci" "$scratch/$build" "$program on $caseFile: $build against ci" || failures=$((failures + 1))
    done
    echo "same bytes on all builds: $program on $caseFile ($(wc -l < "$scratch/ci/console.txt") console lines)"
  done
done
if ((failures)); then
  echo "$failures comparisons differ"
  exit 1
fi
