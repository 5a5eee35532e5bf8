#!/usr/bin/env bash
# The README's command for many batches: a few batch folders run side by side
# with xargs -P, every file compared with runs of the same folders one after
# another. One folder has no case file: its run fails, the others must not
# notice, and xargs must say so in its status. Uses the programs of build/ci.
set -euo pipefail
cd "$(dirname "$0")/.."
PATH="$PWD/build/ci/solorun:$PWD/build/ci/twinrun:$PATH"

# The command run below, the README's and the manual page's example: the
# three are the same word for word (line breaks and a trailing backslash
# aside).
words() { sed 's/\\$//' | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
command='find batches -mindepth 1 -maxdepth 1 -type d -print0 | xargs -0 -r -n 1 -P "$(nproc)" sh -c '\''cd "$1" && solorun > console.txt || { echo "failed: $1" >&2; exit 1; }'\'' sh'
readme=$(grep -A1 '^    find batches -mindepth' README.md | words)
manual=$(mandoc -T ascii build/ci/man/solorun.1 | grep -A2 '^ *find batches -mindepth' | words)
if [[ $readme != "$command" || $manual != "$command" ]]; then
  printf 'the README or solorun(1) runs many batches otherwise:\n  README: %s\n  solorun(1): %s\n' "$readme" "$manual"
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/batches"
cd "$scratch"
cp "$OLDPWD/examples/ins.dat" "$OLDPWD/tests/data/finite_cases.dat" "$OLDPWD/tests/data/special_cases.dat" .
for batch in 1 2 3; do
  mkdir "batches/batch $batch"
done
cp ins.dat "batches/batch 1/ins.dat"
cp finite_cases.dat "batches/batch 2/ins.dat"
cp special_cases.dat "batches/batch 3/ins.dat"
# Long enough to overlap the others: the finite cases ten times over.
mkdir batches/long
{ echo 3000; for _ in $(seq 10); do tail -n +2 finite_cases.dat; done; } > batches/long/ins.dat
mkdir batches/empty

failures=0
for program in solorun twinrun; do
  rm -rf serial parallel
  mkdir serial parallel
  cp -r batches serial/
  cp -r batches parallel/
  for folder in serial/batches/*/; do
    (cd "$folder" && "$program" > console.txt) || true
  done

  cd parallel
  status=0
  # The README's command, word for word, for twinrun with twinrun in place.
  eval "${command//solorun/$program}" 2> ../errors.txt || status=$?
  cd ..
  echo "xargs -P with $program: status $status, $(cat errors.txt)"
  if ((status != 123)) || [[ $(cat errors.txt) != "failed: batches/empty" ]]; then
    echo "expected status 123 and the one failed batch"
    failures=$((failures + 1))
  fi
  if diff -r serial parallel; then
    echo "same bytes: $program on $(ls batches | wc -l) batch folders, side by side and one after another"
  else
    failures=$((failures + 1))
  fi
done
if ((failures)); then
  echo "$failures batch checks failed"
  exit 1
fi
