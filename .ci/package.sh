#!/usr/bin/env bash
# The programs as a user installs them: builds the Debian package (workflow
# preset package), which lintian must pass without an error or a warning,
# installs it with apt as the README says, runs the installed solorun,
# twinrun and twinrun-check from PATH on the shipped case files in a scratch folder and compares
# standard output, every file and the exit status with the build tree's
# programs (build/ci, which it expects), checks --version and the manual
# pages against the package's version, then removes the package again.
# Needs root for apt.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/same_bytes.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export DEBIAN_FRONTEND=noninteractive

rm -f build/package/recurrence_*.deb
cmake --workflow --preset package
debs=(build/package/recurrence_*.deb)
package=${debs[0]}
version=$(dpkg-deb -f "$package" Version)

# Every tag of lintian's default profile that is an error or a warning fails.
lintian --fail-on error,warning --info "$package"

# What the package must hold.
contents=$(dpkg-deb -c "$package")
for path in usr/bin/solorun usr/bin/twinrun usr/bin/twinrun-check \
            usr/share/man/man1/solorun.1.gz usr/share/man/man1/twinrun.1.gz usr/share/man/man1/twinrun-check.1.gz \
            usr/share/doc/recurrence/copyright usr/share/doc/recurrence/changelog.gz \
            usr/share/doc/recurrence/README.md usr/share/doc/recurrence/examples/ins.dat; do
  if ! grep -q " \./$path\$" <<< "$contents"; then
    echo "$package lacks /$path"
    exit 1
  fi
done

scratch=$(mktemp -d)
trap 'dpkg -r recurrence > /dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
# The README's line; apt wants the ./ to take the argument for a file.
apt install -y "./$package"
hash -r
for program in solorun twinrun twinrun-check; do
  if [[ $(command -v "$program") != /usr/bin/$program ]]; then
    echo "$program on PATH is $(command -v "$program"), not the installed /usr/bin/$program"
    exit 1
  fi
done

failures=0
for program in solorun twinrun twinrun-check; do
  # Built with the Debian build flags, the installed programs give the same
  # bytes as the development build on every shipped case file.
  for caseFile in examples/ins.dat tests/data/finite_cases.dat tests/data/special_cases.dat; do
    runInFolder "$scratch/installed" "$caseFile" "$program"
    runInFolder "$scratch/ci" "$caseFile" "$PWD/build/ci/${program%-check}/$program"
    if sameBytes "$scratch/ci" "$scratch/installed" "installed $program against build/ci on $caseFile"; then
      echo "same bytes: installed $program and build/ci on $caseFile"
    else
      failures=$((failures + 1))
    fi
  done
  # --version names program, package and version, then the copyright line,
  # and leaves the folder as it was.
  rm -rf "$scratch/version" && mkdir "$scratch/version"
  mapfile -t lines < <(cd "$scratch/version" && "$program" --version)
  if [[ ${lines[0]} != "$program (recurrence) $version"$'\r' || ${lines[1]} != "Copyright "*$'\r'
        || -n $(ls -A "$scratch/version") ]]; then
    echo "installed $program --version: '${lines[*]}', folder: $(ls -A "$scratch/version")"
    failures=$((failures + 1))
  fi
  # The installed manual page: the package's version, and no mandoc warning.
  page=/usr/share/man/man1/$program.1.gz
  if ! zcat "$page" | grep -q "^\.TH .* \"recurrence $version\" " || ! mandoc -T lint -W warning "$page"; then
    echo "installed $page: not of version $version, or mandoc warns"
    failures=$((failures + 1))
  fi
  if [[ $(man -w "$program") != "$page" ]]; then
    echo "man -w $program: '$(man -w "$program")', not $page"
    failures=$((failures + 1))
  fi
done

apt remove -y recurrence
hash -r
if command -v solorun > /dev/null || command -v twinrun > /dev/null || command -v twinrun-check > /dev/null ||
   [[ -e /usr/share/man/man1/solorun.1.gz ]]; then
  echo "apt remove recurrence left programs or manual pages behind"
  failures=$((failures + 1))
fi
if ((failures)); then
  echo "$failures package checks failed"
  exit 1
fi
echo "package $package: lintian clean, installs, runs from PATH with the same bytes, removes cleanly"
