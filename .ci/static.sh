#!/usr/bin/env bash
# The Linux tarballs of statically linked programs, for clusters and any
# other Linux: built for x86-64 (preset static) and aarch64 (static-aarch64,
# a cross build); each program checked to name no interpreter; the x86-64
# programs run in an empty chroot that holds nothing but the tarball's
# files, the aarch64 ones under qemu-user with an empty folder for sysroot,
# on the shipped and test case files, compared byte for byte with build/ci;
# then both tarballs built again from a clone in another folder, under umask
# 077, and compared byte for byte (SOURCE_DATE_EPOCH the commit's time).
# Expects build/ci.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/same_bytes.sh

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/ci/CMakeCache.txt)
arches=(x86_64 aarch64)
declare -A preset=([x86_64]=static [aarch64]=static-aarch64)
declare -A readelf=([x86_64]=readelf [aarch64]=aarch64-linux-gnu-readelf)
tarball() { echo "build/${preset[$1]}/recurrence-$version-linux-$1.tar.gz"; }

for arch in "${arches[@]}"; do
  cmake --workflow --preset "${preset[$arch]}"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# chroot needs root; as another user, a user namespace gives it.
if ((EUID == 0)); then
  inRoot=(chroot)
else
  inRoot=(unshare -r chroot)
fi
mkdir "$scratch/no-sysroot"

failures=0
for arch in "${arches[@]}"; do
  root="$scratch/root-$arch"
  mkdir "$root"
  tar -xzf "$(tarball "$arch")" -C "$root"
  top="recurrence-$version-linux-$arch"
  for program in solorun twinrun twinrun-check; do
    binary="$root/$top/bin/$program"
    if "${readelf[$arch]}" -l "$binary" | grep -q INTERP || ! file "$binary" | grep -q "statically linked"; then
      echo "$(tarball "$arch"): bin/$program is not statically linked"
      failures=$((failures + 1))
    fi
  done
  for caseFile in examples/ins.dat tests/data/finite_cases.dat tests/data/special_cases.dat tests/data/subnormal_cases.dat; do
    for program in solorun twinrun twinrun-check; do
      folder=twinrun
      [[ $program != solorun ]] || folder=solorun
      runInFolder "$scratch/ci" "$caseFile" "$PWD/build/ci/$folder/$program"
      # The run's folder is the root itself, where chroot starts the program;
      # what it wrote is then moved out beside its console and status.
      run="$scratch/$arch"
      rm -rf "$run" && mkdir "$run"
      cp "$caseFile" "$root/ins.dat"
      status=0
      if [[ $arch == x86_64 ]]; then
        "${inRoot[@]}" "$root" "/$top/bin/$program" > "$run/console.txt" || status=$?
      else
        (cd "$root" && qemu-aarch64 -L "$scratch/no-sysroot" "$root/$top/bin/$program" > "$run/console.txt") || status=$?
      fi
      echo "$status" > "$run/status.txt"
      rm "$root/ins.dat"
      find "$root" -maxdepth 1 -type f -exec mv {} "$run/" \;
      sameBytes "$scratch/ci" "$run" "$arch $program on $caseFile: the tarball's against ci" || failures=$((failures + 1))
    done
  done
  echo "same bytes: the $arch tarball's programs, in $([[ $arch == x86_64 ]] && echo "an empty chroot" || echo "qemu-aarch64 without a sysroot"), on the shipped and test case files"
done
# The x87 kernel's placement survives the static link.
bash tests/x87_placement_check.sh objdump "build/static/solorun/solorun" build/static/kernel/CMakeFiles/x87_places.dir/x87_places.cpp.o

# Reproducible: a clone in another folder, under umask 077, packs the same bytes.
git clone -q . "$scratch/clone"
(cd "$scratch/clone" && umask 077 && for arch in "${arches[@]}"; do
  cmake --workflow --preset "${preset[$arch]}" > "$scratch/clone-$arch.log" || { cat "$scratch/clone-$arch.log"; exit 1; }
done)
for arch in "${arches[@]}"; do
  if cmp "$(tarball "$arch")" "$scratch/clone/$(tarball "$arch")"; then
    echo "reproducible: $(tarball "$arch") ($(sha256sum < "$(tarball "$arch")" | cut -c1-16)...)"
  else
    echo "NOT REPRODUCIBLE: $(tarball "$arch") differs from a clone's"
    failures=$((failures + 1))
  fi
done
if ((failures)); then
  echo "$failures checks failed"
  exit 1
fi
