#!/usr/bin/env bash
# The Debian source package and the reproducibility of both packages. From
# the committed sources (HEAD), two clones in folders of different paths
# each build cpack's package (workflow preset package) and the source and
# binary packages (dpkg-buildpackage -us -uc), the second clone with umask
# 077, both with SOURCE_DATE_EPOCH the commit's time: the two cpack .debs must
# be the same bytes, and so must the two dpkg-buildpackage .debs (the first
# built with DEB_BUILD_OPTIONS=nocheck, the second runs the test suite) and
# the two source packages (.dsc and .tar.xz). git status must show nothing
# that the builds left. lintian must find no error and no warning on the
# .dsc, the .changes and the .deb; the packages of the two builders must hold
# the same files, modes and owners; every folder in them must be 0755 and
# owned by root. Then autopkgtest runs the source package's tests
# (debian/tests) on the .changes with its null runner, which installs the
# .deb on this machine (as root), and the package is removed again.
# Needs the build dependencies of debian/control and dpkg-dev, debhelper,
# lintian, autopkgtest; nothing of build/ is used.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
first=$scratch/first/recurrence
second=$scratch/a/much/longer/path/to/the/second/recurrence
git clone -q "$PWD" "$first"
(umask 077 && git clone -q "$PWD" "$second")

# buildBoth FOLDER [DEB_BUILD_OPTIONS]: cpack's package and the source and
# binary packages, from a clone.
buildBoth() {
  (cd "$1" && DEB_BUILD_OPTIONS=${2:-} dpkg-buildpackage -us -uc "-j$jobs" > "$1.dpkg.log" 2>&1) ||
    { tail -40 "$1.dpkg.log"; return 1; }
  (cd "$1" && cmake --workflow --preset package > "$1.cpack.log" 2>&1) ||
    { tail -40 "$1.cpack.log"; return 1; }
}
buildBoth "$first" nocheck
(umask 077 && buildBoth "$second")
grep -q '100% tests passed' "$second.dpkg.log" || { echo "dpkg-buildpackage ran no test suite"; exit 1; }

failures=0
version=$(dpkg-parsechangelog -l "$first/debian/changelog" -S Version)
architecture=$(dpkg --print-architecture)
deb=recurrence_${version}_${architecture}.deb
if cmp "$first/build/package/$deb" "$second/build/package/$deb"; then
  echo "same bytes: cpack's $deb from two clones, umask 022 and 077"
else
  failures=$((failures + 1))
fi
if cmp "$scratch/first/$deb" "$scratch/a/much/longer/path/to/the/second/$deb"; then
  echo "same bytes: dpkg-buildpackage's $deb from two clones, umask 022 (nocheck) and 077"
else
  failures=$((failures + 1))
fi
for source in "recurrence_${version}.dsc" "recurrence_${version}.tar.xz"; do
  if cmp "$scratch/first/$source" "$scratch/a/much/longer/path/to/the/second/$source"; then
    echo "same bytes: $source from two clones, umask 022 and 077"
  else
    tar -tvJf "$scratch/first/recurrence_${version}.tar.xz" | head -5
    tar -tvJf "$scratch/a/much/longer/path/to/the/second/recurrence_${version}.tar.xz" | head -5
    failures=$((failures + 1))
  fi
done
for clone in "$first" "$second"; do
  left=$(git -C "$clone" status --porcelain)
  if [[ -n $left ]]; then
    echo "git status after the builds in $clone:"
    echo "$left"
    failures=$((failures + 1))
  fi
done

# Every error or warning tag fails; pedantic and informational tags are
# shown, and CONTRIBUTING.md says why any that remain stay.
(cd "$scratch/a/much/longer/path/to/the/second" &&
  lintian --fail-on error,warning --pedantic --display-info "recurrence_${version}.dsc" \
    "recurrence_${version}_${architecture}.changes" "$deb") || failures=$((failures + 1))

# The files of the two packages, byte for byte, and their modes and owners.
listing() { dpkg-deb -c "$1" | awk '$6 != "./" { print $1, $2, $6 }'; }
dpkg-deb -x "$second/build/package/$deb" "$scratch/cpack"
dpkg-deb -x "$scratch/first/$deb" "$scratch/debhelper"
if diff -r "$scratch/cpack" "$scratch/debhelper" && diff <(listing "$second/build/package/$deb") <(listing "$scratch/first/$deb"); then
  echo "same files, modes and owners: cpack's and dpkg-buildpackage's $deb"
else
  echo "DIFFERENT: cpack's and dpkg-buildpackage's $deb"
  failures=$((failures + 1))
fi
for package in "$second/build/package/$deb" "$scratch/first/$deb"; do
  if listing "$package" | grep -v -e '^drwxr-xr-x root/root ' -e '^-rw-r--r-- root/root ' -e '^-rwxr-xr-x root/root \./usr/bin/'; then
    echo "$package: modes or owners other than 0755 folders, 0644 files and 0755 programs, all root's"
    failures=$((failures + 1))
  fi
done
# Debian's tests of the installed package, as its CI runs them on every
# upload: the .dsc's debian/tests against the .deb of the same .changes.
trap 'dpkg -r recurrence > /dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
if autopkgtest --output-dir "$scratch/autopkgtest" \
     "$scratch/a/much/longer/path/to/the/second/recurrence_${version}_${architecture}.changes" -- null \
     > "$scratch/autopkgtest.log" 2>&1; then
  grep -E '^(same bytes|programs )' "$scratch/autopkgtest.log"
else
  tail -40 "$scratch/autopkgtest.log"
  failures=$((failures + 1))
fi
dpkg -r recurrence > /dev/null

if ((failures)); then
  echo "$failures source package checks failed"
  exit 1
fi
echo "source package $version: builds, reproducible, lintian clean, its autopkgtest passes; both packages reproducible under umask 077 and hold the same files"
