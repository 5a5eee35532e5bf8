#!/usr/bin/env bash
# The programs as a user installs them: builds the Debian package (workflow
# preset package), installs it with dpkg, runs the installed solorun and
# twinrun from PATH on the shipped example in a scratch folder and compares
# standard output, every file and the exit status with the build tree's
# programs (build/ci, which it expects), then removes the package again.
# Needs root for dpkg.
set -euo pipefail
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

rm -f build/release/recurrence_*.deb
cmake --workflow --preset package
debs=(build/release/recurrence_*.deb)
package=${debs[0]}

# What the package must hold.
contents=$(dpkg-deb -c "$package")
for path in usr/bin/solorun usr/bin/twinrun usr/share/man/man1/solorun.1 usr/share/man/man1/twinrun.1 \
            usr/share/doc/recurrence/README.md usr/share/doc/recurrence/examples/ins.dat; do
  if ! grep -q " \./$path\$" <<< "$contents"; then
    echo "$package lacks /$path"
    exit 1
  fi
done

scratch=$(mktemp -d)
trap 'dpkg -r recurrence > /dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
dpkg -i "$package"
hash -r
for program in solorun twinrun; do
  if [[ $(command -v "$program") != /usr/bin/$program ]]; then
    echo "$program on PATH is $(command -v "$program"), not the installed /usr/bin/$program"
    exit 1
  fi
done

failures=0
for program in solorun twinrun; do
  for build in installed ci; do
    dir="$scratch/$build"
    rm -rf "$dir" && mkdir -p "$dir"
    cp examples/ins.dat "$dir/"
    command=$program
    [[ $build == installed ]] || command="$PWD/build/ci/$program/$program"
    status=0
    (cd "$dir" && "$command" > console.txt) || status=$?
    echo "$status" > "$dir/status.txt"
  done
  if diff -r "$scratch/ci" "$scratch/installed"; then
    echo "same bytes: installed $program and build/ci on examples/ins.dat"
  else
    echo "DIFFERENT: installed $program against build/ci"
    failures=$((failures + 1))
  fi
  # The installed program answers --version and leaves the folder as it was.
  rm -rf "$scratch/version" && mkdir "$scratch/version"
  version=$(cd "$scratch/version" && "$program" --version)
  if [[ $version != "$program "*$'\r' || -n $(ls -A "$scratch/version") ]]; then
    echo "installed $program --version: '$version', folder: $(ls -A "$scratch/version")"
    failures=$((failures + 1))
  fi
done

dpkg -r recurrence
hash -r
if command -v solorun > /dev/null || command -v twinrun > /dev/null || [[ -e /usr/share/man/man1/solorun.1 ]]; then
  echo "dpkg -r recurrence left programs or manual pages behind"
  failures=$((failures + 1))
fi
if ((failures)); then
  echo "$failures package checks failed"
  exit 1
fi
echo "package $package: installs, runs from PATH with the same bytes, removes cleanly"
