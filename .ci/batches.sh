#!/usr/bin/env bash
# The README's commands for many batches: a few batch folders run side by
# side with xargs -P, with GNU parallel, and as a Slurm job array (its batch
# script run task by task, by a stand-in for sbatch), every file compared
# with runs of the same folders one after another. One folder has no case
# file: its run fails, the others must not notice, and each tool must show it
# as the README says (xargs' status; parallel's status and joblog, and the
# retry; the array task's status). Uses the programs of build/ci.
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
# the retry, the Slurm submission and the batch script.
readmeLine() { sed -n "s/^    \($1.*\)\$/\1/p" README.md; }
parallelCommand=$(readmeLine 'parallel --jobs ')
failedCommand=$(readmeLine "awk -F ")
retryCommand=$(readmeLine 'parallel --retry-failed ')
submitCommand=$(readmeLine 'ls -d batches')
batchScript=$(sed -n '/^with `batch.sh`:$/,/exec solorun/{s/^    //p}' README.md)
for line in parallelCommand failedCommand retryCommand submitCommand batchScript; do
  if [[ -z ${!line} ]]; then
    echo "README.md: the many-batches section has no $line"
    exit 1
  fi
done
# sbatch --array=1-N SCRIPT, as Slurm runs it, one task after another: each
# task's status goes to tasks.txt as "TASK STATUS".
sbatch() {
  local range=${1#--array=1-} task status
  for ((task = 1; task <= range; task++)); do
    status=0
    SLURM_ARRAY_TASK_ID=$task bash "$2" || status=$?
    echo "$task $status" >> tasks.txt
  done
}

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

# GNU parallel: status 1, the joblog's Exitval 255 on the empty folder's line
# and the query naming it; the retry, once the folder has its case file,
# succeeds. Then the same folders by the Slurm array: the empty folder's task
# ends with 255. Both against the runs one after another above.
for program in solorun twinrun; do
  rm -rf gnu slurm && mkdir gnu slurm
  cp -r batches gnu/
  cp -r batches slurm/

  cd gnu
  status=0
  eval "${parallelCommand//solorun/$program}" || status=$?
  failed=$(eval "$failedCommand")
  exitvals=$(awk -F '\t' 'NR > 1 { print $7 }' batches.log | sort | uniq -c | tr -s ' \n' '  ')
  echo "GNU parallel with $program: status $status, Exitval counts:$exitvals, failed: $failed"
  if ((status != 1)) || [[ $failed != "cd batches/empty/ && $program > console.txt" ]]; then
    echo "expected status 1 and the joblog naming batches/empty/ alone"
    failures=$((failures + 1))
  fi
  cp ../ins.dat batches/empty/ins.dat
  status=0
  eval "$retryCommand" || status=$?
  if ((status != 0)) || [[ ! -s batches/empty/console.txt ]]; then
    echo "the retry of the failed batch: status $status, $(ls batches/empty)"
    failures=$((failures + 1))
  fi
  rm batches/empty/ins.dat
  mkdir ../gnu-batches && mv batches ../gnu-batches/ && cd ..

  cd slurm
  printf '%s\n' "${batchScript//solorun/$program}" > batch.sh
  eval "$submitCommand"
  failedTasks=$(awk '$2 != 0' tasks.txt)
  failedFolder=$(sed -n "${failedTasks%% *}p" batches.txt)
  echo "Slurm array with $program: $(wc -l < tasks.txt) tasks, failed task and status: $failedTasks ($failedFolder)"
  if [[ $failedTasks != *" 255" || $(wc -l <<< "$failedTasks") != 1 || $failedFolder != batches/empty/ ]]; then
    echo "expected one failed task, status 255, on batches/empty/"
    failures=$((failures + 1))
  fi
  cd ..

  if diff -r "serial-$program/batches" slurm/batches && diff -r -x empty "serial-$program/batches" gnu-batches/batches; then
    echo "same bytes: $program by GNU parallel and by the Slurm array script, and one after another"
  else
    failures=$((failures + 1))
  fi
  rm -rf gnu-batches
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
