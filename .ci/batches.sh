#!/usr/bin/env bash
# The README's commands for many batches: a few batch folders run side by
# side with xargs -P and with GNU parallel, every file compared with runs of
# the same folders one after another. One folder has no case file: its run
# fails, the others must not notice, and each tool must show it as the README
# says (xargs' status; parallel's status and joblog, the query of the joblog
# and the retries). Uses the programs of build/ci; the Slurm lines run on a
# real Slurm in .ci/slurm.sh.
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

# The README's other lines, word for word: parallel's, the joblog's query and
# the retry.
readmeLine() { sed -n "s/^    \($1.*\)\$/\1/p" README.md; }
parallelCommand=$(readmeLine 'parallel --jobs ')
failedCommand=$(readmeLine "awk -F ")
retryCommand=$(readmeLine 'parallel --retry-failed ')
for line in parallelCommand failedCommand retryCommand; do
  if [[ -z ${!line} ]]; then
    echo "README.md: the many-batches section has no $line"
    exit 1
  fi
done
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
  mv serial "serial-$program"
done

# GNU parallel, with batch 2's case file gone too: status 2, the joblog's
# Exitval 255 on both folders' lines and the query naming both. A first retry
# once batch 2 has its case file: status 1, the query naming the empty folder
# alone, once; a second once that has one too: status 0, the query naming
# none. Against the runs one after another above.
for program in solorun twinrun; do
  rm -rf gnu && mkdir gnu
  cp -r batches gnu/
  cd gnu
  rm "batches/batch 2/ins.dat"
  status=0
  eval "${parallelCommand//solorun/$program}" || status=$?
  failed=$(eval "$failedCommand" | sort | paste -s -d ,)
  exitvals=$(awk -F '\t' 'NR > 1 { print $7 }' batches.log | sort | uniq -c | tr -s ' \n' '  ')
  echo "GNU parallel with $program: status $status, Exitval counts:$exitvals, failed: $failed"
  if ((status != 2)) || [[ $failed != "cd 'batches/batch 2/' && $program > console.txt,cd batches/empty/ && $program > console.txt" ]]; then
    echo "expected status 2 and the joblog naming batches/batch 2/ and batches/empty/"
    failures=$((failures + 1))
  fi
  cp "../serial-$program/batches/batch 2/ins.dat" "batches/batch 2/"
  for retry in first second; do
    status=0
    eval "$retryCommand" || status=$?
    failed=$(eval "$failedCommand")
    echo "the $retry retry: status $status, failed: $failed"
    if [[ $retry == first ]] && ((status != 1)) || [[ $retry == first && $failed != "cd batches/empty/ && $program > console.txt" ]]; then
      echo "expected status 1 and the joblog naming batches/empty/ alone"
      failures=$((failures + 1))
    fi
    if [[ $retry == second ]] && ((status != 0)) || [[ $retry == second && -n $failed ]]; then
      echo "expected status 0 and the joblog naming no batch"
      failures=$((failures + 1))
    fi
    cp ../ins.dat batches/empty/ins.dat
  done
  if [[ ! -s batches/empty/console.txt ]]; then
    echo "the empty folder's batch not run by the second retry: $(ls batches/empty)"
    failures=$((failures + 1))
  fi
  rm batches/empty/ins.dat
  cd ..
  if diff -r -x empty "serial-$program/batches" gnu/batches; then
    echo "same bytes: $program by GNU parallel and its retries, and one after another"
  else
    failures=$((failures + 1))
  fi
done

# More than 100 failed batches: parallel's status stops at 101.
mkdir many && cd many
for batch in $(seq 102); do
  mkdir -p "batches/$batch"
done
status=0
eval "$parallelCommand" 2> /dev/null || status=$?
cd ..
echo "GNU parallel on 102 failing batches: status $status"
if ((status != 101)); then
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures batch checks failed"
  exit 1
fi
