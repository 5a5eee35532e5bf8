#!/usr/bin/env bash
# The README's Slurm lines on a real single-node Slurm: munged, MariaDB,
# slurmdbd, slurmctld and slurmd from Debian's packages, started here without
# an init system, on loopback only, every config, state, log and socket in a
# scratch folder, each daemon stopped by its PID at the end. Then the array
# line and batch.sh, word for word, on 20 batch folders, two failing (one
# without its case file, one whose out.dat is /dev/full): every results file
# against runs one after another, and what the README says sacct and
# scontrol show against what they show, also for a task whose program is not
# on PATH; a batch cancelled with scancel and one stopped by its time limit,
# both mid-run, must leave whole lines. Needs root (the daemons run as root,
# munged as user munge) and the programs of build/ci.
set -euo pipefail
cd "$(dirname "$0")/.."
if ((EUID != 0)); then
  echo "$0: runs as root (the daemons run as root, munged as user munge)"
  exit 1
fi
source=$PWD
PATH="$source/build/ci/solorun:$source/build/ci/twinrun:$PATH"

# In /tmp whatever TMPDIR says: a socket's path must stay short.
scratch=$(mktemp -d /tmp/slurm-ci.XXXXXX)
chmod 755 "$scratch"
daemons=() # "name pid", in the order started
stopDaemons() {
  local entry name pid index
  for ((index = ${#daemons[@]} - 1; index >= 0; index--)); do
    entry=${daemons[index]} name=${entry% *} pid=${entry#* }
    kill "$pid" 2> /dev/null || continue
    for _ in $(seq 100); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
      echo "$name (PID $pid) still running 10 s after SIGTERM: SIGKILL"
      kill -KILL "$pid" 2> /dev/null || true
    fi
    wait "$pid" 2> /dev/null || true
  done
}
# The jobs still running when this script fails: slurmstepd outlives slurmd.
cancelJobs() {
  [[ " ${daemons[*]} " == *" slurmd "* && -n $(squeue -h -o %i 2> /dev/null) ]] || return 0
  scancel --user=root
  for _ in $(seq 100); do
    [[ -z $(squeue -h -o %i 2> /dev/null) ]] && return 0
    sleep 0.2
  done
  echo "jobs still queued 20 s after scancel: $(squeue -h -o %i | paste -s -d ' ')"
}
finish() {
  local status=$?
  cancelJobs
  stopDaemons
  if ((status != 0)); then
    for log in "$scratch"/log/{munged,mariadbd,slurmdbd,slurmctld,slurmd}.log; do
      [[ -s $log ]] && { echo "--- the end of $log"; tail -n 20 "$log"; }
    done
  fi
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# A daemon in the foreground, in the background here: its PID noted.
start() {
  local name=$1
  shift
  "$@" > "$scratch/log/$name.out" 2>&1 &
  daemons+=("$name $!")
}
# Waits up to a minute for a check to pass while the daemon named lives.
await() {
  local name=$1 entry pid
  shift
  for entry in "${daemons[@]}"; do [[ ${entry% *} == "$name" ]] && pid=${entry#* }; done
  for _ in $(seq 300); do
    if "$@" > /dev/null 2>&1; then
      # The PID noted is the daemon's own, the one to stop.
      [[ $(cat "/proc/$pid/comm") == "$name" ]] && return 0
      echo "PID $pid is not $name but $(cat "/proc/$pid/comm")"
      return 1
    fi
    if ! kill -0 "$pid" 2> /dev/null; then
      echo "$name ended before it was ready"
      return 1
    fi
    sleep 0.2
  done
  echo "$name not ready after a minute"
  return 1
}
# Sets the variable named to a TCP port that nothing listens on, not one
# handed out before.
taken=" "
freePort() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    [[ $taken == *" $port "* ]] && continue
    ss -Hltn "sport = :$port" | grep -q . && continue
    taken+="$port "
    printf -v "$1" %s "$port"
    return
  done
}
freePort databasePort
freePort dbdPort
freePort controllerPort
freePort nodePort

mkdir -p "$scratch"/{munge,log,db,dbtmp,state,spool,run}
started=$(date +%s%N)
elapsed() { local tenths=$((($(date +%s%N) - started) / 100000000)); echo "$((tenths / 10)).$((tenths % 10)) s"; }

# munged as user munge, its own key and socket.
chown munge: "$scratch/munge"
chmod 755 "$scratch/munge"
touch "$scratch/log/munged.log"
chown munge: "$scratch/log/munged.log"
setpriv --reuid=munge --regid=munge --init-groups \
  mungekey --create --keyfile="$scratch/munge/munge.key"
munge=(--socket="$scratch/munge/munge.socket")
start munged setpriv --reuid=munge --regid=munge --init-groups \
  munged --foreground "${munge[@]}" --key-file="$scratch/munge/munge.key" \
  --pid-file="$scratch/munge/munged.pid" --seed-file="$scratch/munge/munged.seed" \
  --log-file="$scratch/log/munged.log"
await munged bash -c 'munge -n "$1" | unmunge "$1"' sh "${munge[@]}"

# MariaDB on loopback, port of its own, no file of /etc/mysql read.
database=(--no-defaults --datadir="$scratch/db" --tmpdir="$scratch/dbtmp" --user=root)
mariadb-install-db "${database[@]}" --auth-root-authentication-method=socket --skip-test-db \
  --skip-name-resolve > "$scratch/log/mariadb-install-db.log" 2>&1
start mariadbd mariadbd "${database[@]}" --socket="$scratch/run/mariadb.socket" \
  --bind-address=127.0.0.1 --port="$databasePort" --skip-name-resolve \
  --pid-file="$scratch/run/mariadbd.pid" --log-error="$scratch/log/mariadbd.log" \
  --skip-log-bin --innodb-buffer-pool-size=64M
client=(mariadb --no-defaults --socket="$scratch/run/mariadb.socket" -u root)
await mariadbd "${client[@]}" -e 'SELECT 1'
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
"${client[@]}" -e "CREATE USER 'slurm'@'127.0.0.1' IDENTIFIED BY '$password';
  GRANT ALL ON slurm_acct_db.* TO 'slurm'@'127.0.0.1';"

# slurmdbd, slurmctld and slurmd as root; the cluster "ci" of one node at
# 127.0.0.1, as many CPUs as this process may use. Kept off every address
# but loopback, the daemons bind to the address their host name resolves
# to: each runs in a UTS namespace of its own, named localhost.
asLocalhost=(unshare --uts sh -c 'hostname localhost && exec "$@"' sh)
export SLURM_CONF="$scratch/slurm.conf"
auth="AuthType=auth/munge
AuthInfo=socket=$scratch/munge/munge.socket"
cat > "$scratch/slurmdbd.conf" << EOF
$auth
DbdHost=localhost
DbdAddr=127.0.0.1
DbdPort=$dbdPort
CommunicationParameters=NoInAddrAny,NoCtldInAddrAny
SlurmUser=root
StorageType=accounting_storage/mysql
StorageHost=127.0.0.1
StoragePort=$databasePort
StorageUser=slurm
StoragePass=$password
StorageLoc=slurm_acct_db
PidFile=$scratch/run/slurmdbd.pid
LogFile=$scratch/log/slurmdbd.log
EOF
chmod 600 "$scratch/slurmdbd.conf"
: > "$scratch/plugstack.conf"
cat > "$scratch/slurm.conf" << EOF
ClusterName=ci
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$controllerPort
SlurmdPort=$nodePort
CommunicationParameters=NoInAddrAny,NoCtldInAddrAny
$auth
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/run/slurmctld.pid
SlurmdPidFile=$scratch/run/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld.log
SlurmdLogFile=$scratch/log/slurmd.log
PlugStackConfig=$scratch/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
AccountingStorageType=accounting_storage/slurmdbd
AccountingStorageHost=127.0.0.1
AccountingStoragePort=$dbdPort
AccountingStoragePass=$scratch/munge/munge.socket
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SlurmdParameters=config_overrides
KillWait=5
NodeName=ci NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=ci Nodes=ci Default=YES MaxTime=INFINITE State=UP
EOF
start slurmdbd "${asLocalhost[@]}" slurmdbd -D
await slurmdbd sacctmgr -n list cluster
start slurmctld "${asLocalhost[@]}" slurmctld -D -i
await slurmctld scontrol ping
start slurmd "${asLocalhost[@]}" slurmd -D -N ci
await slurmd bash -c '[[ $(sinfo -h -n ci -o %T) == idle ]]'
echo "Slurm $(sinfo -V | cut -d' ' -f2) up in $(elapsed): ${daemons[*]}"

# Nothing of ours listens beyond loopback.
ours=$(printf '%s\n' "${daemons[@]}" | awk '{ print $2 }' | paste -s -d '|')
listening=$(ss -Hltnp | grep -E "pid=($ours),")
if grep -q -v -E ' (127\.[0-9.]+|\[::1\]):[0-9]+ ' <<< "$listening"; then
  printf 'listening beyond loopback:\n%s\n' "$listening"
  exit 1
fi
echo "listening: $(awk '{ print $4 }' <<< "$listening" | paste -s -d ' ')"

# The README's lines, word for word.
submitCommand=$(sed -n 's/^    \(ls -d batches.*\)$/\1/p' README.md)
batchScript=$(sed -n '/^with `batch.sh`:$/,/exec solorun/{s/^    //p}' README.md)
if [[ -z $submitCommand || $batchScript != '#!/bin/bash'*'exec solorun'* ]]; then
  printf 'README.md: no Slurm submission or batch script:\n%s\n%s\n' "$submitCommand" "$batchScript"
  exit 1
fi

# A job's tasks in the accounting database once all have ended there.
accounted() {
  local job=$1 tasks=$2 lines
  for _ in $(seq 150); do
    lines=$(sacct -X -n -P -j "$job" --format=JobID,State)
    if (($(grep -c -v -E '\|(PENDING|RUNNING|REQUEUED|SUSPENDED)' <<< "$lines") == tasks)); then
      return 0
    fi
    sleep 0.2
  done
  echo "job $job: not every task in the accounting database after 30 s: $lines"
  return 1
}
# Waits up to the seconds given for a job to leave the queue.
ended() {
  local job=$1 seconds=$2
  for _ in $(seq $((seconds * 5))); do
    [[ -z $(squeue -h -j "$job" -o %i 2> /dev/null) ]] && return 0
    sleep 0.2
  done
  echo "job $job still queued after $seconds s: $(squeue -j "$job")"
  return 1
}
# Every line of a file ends in CR LF, and the file and a run's file agree
# as far as both go.
wholeLinesOf() {
  local size reference
  size=$(stat -c %s "$1") reference=$(stat -c %s "$2")
  ((size > 0)) && cmp -s -n "$((size < reference ? size : reference))" "$1" "$2" &&
    [[ $(tail -c 1 "$1") == "" ]] && ! grep -q -v $'\r$' "$1"
}
check() {
  if eval "$1"; then
    echo "ok: $2"
  else
    echo "FAILED: $2"
    failures=$((failures + 1))
  fi
}
failures=0
work=$scratch/work
mkdir "$work"
cd "$work"

# A batch stopped by its time limit (a minute: the longest wait, so first)
# and one cancelled, both from the README's batch.sh, both mid-run: the time
# limit lands in the long case after the finite cases, scancel amid cases of
# 8 ms or so.
manyCases() { awk -v count="$1" 'BEGIN { print count; for (i = 0; i < count; i++) print "100000 1 2 3 4\n1 2 3 4\n5 6 7 8" }'; }
mkdir -p stopped/batches/{cancelled,timed-out}
cd stopped
manyCases 20000 > batches/cancelled/ins.dat
{ echo 303; tail -n +2 "$source/tests/data/finite_cases.dat"; for _ in 1 2 3; do printf '2147483647 1 2 3 4\n1 2 3 4\n5 6 7 8\n'; done; } > batches/timed-out/ins.dat
ls -d batches/*/ > batches.txt
printf '%s\n' "$batchScript" > batch.sh
timedOutJob=$(sbatch --parsable --array=2 --time=1 batch.sh)
cancelledJob=$(sbatch --parsable --array=1 batch.sh)
for _ in $(seq 600); do
  (($(wc -l 2> /dev/null < batches/cancelled/out.dat || echo 0) > 20)) && break
  sleep 0.1
done
scancel "$cancelledJob"
ended "$cancelledJob" 30
cd ..

# 20 batch folders, some names with a space; one without its case file,
# one whose out.dat is /dev/full.
caseFiles=("$source/examples/ins.dat" "$source"/tests/data/{finite,special,subnormal}_cases.dat)
mkdir -p array/batches serial
for batch in $(seq 20); do
  folder=$(printf 'array/batches/batch %02d' "$batch")
  ((batch % 3)) && folder=${folder// /-}
  mkdir "$folder"
  ((batch == 13)) || cp "${caseFiles[batch % 4]}" "$folder/ins.dat"
done
ln -s /dev/full "array/batches/batch 18/out.dat"
cp -r array/batches serial/
for folder in serial/batches/*/; do
  (cd "$folder" && solorun > console.txt 2> /dev/null) || true
done
cd array
printf '%s\n' "$batchScript" > batch.sh
submitted=$(eval "$submitCommand")
arrayJob=${submitted##* }
cd ..
# Beside it, the same batch.sh where solorun is not on PATH (sed is).
mkdir -p missing/batches/one missing/bin
cp "$source/examples/ins.dat" missing/batches/one/
ln -s "$(command -v sed)" missing/bin/sed
cd missing
ls -d batches/*/ > batches.txt
printf '%s\n' "$batchScript" > batch.sh
missingJob=$(PATH="$PWD/bin" "$(command -v sbatch)" --parsable --array=1 batch.sh)
cd ..

ended "$arrayJob" 180
ended "$missingJob" 30
echo "$submitted: $(wc -l < array/batches.txt) tasks, ended $(elapsed) after the start"

# The array: every file as from runs one after another.
check 'diff -r --no-dereference serial/batches array/batches' "the array's batch folders as from runs one after another"

# What the README says sacct and scontrol show, against what they show: the
# failed batch as FAILED 127:0 in sacct (255 shown as 127), with a .batch
# line each without -X; in scontrol 255:0; the program not found 127 in both,
# told apart by scontrol and by the shell's message in the task's output.
readme=$(tr -s ' \n' '  ' < "$source/README.md")
for said in 'sacct -X -j JOBID --format=JobID,State,ExitCode' '`JOBID_TASK FAILED 127:0`' \
  '`COMPLETED 0:0`' '`JOBID_TASK.batch`' '`scontrol show job JOBID`' '`ArrayTaskId=TASK`' \
  '`JobState=FAILED Reason=NonZeroExitCode`' '`ExitCode=255:0`' '`ExitCode=127:0`' \
  '`slurm-JOBID_TASK.out`' '`exec: solorun: not found`' '`TIMEOUT`' '`CANCELLED`'; do
  check '[[ $readme == *"$said"* ]]' "README.md's Slurm section says $said"
done
tasks=$(wc -l < array/batches.txt)
failedTask=$(grep -n -x 'batches/batch-13/' array/batches.txt | cut -d: -f1)
fullTask=$(grep -n -x 'batches/batch 18/' array/batches.txt | cut -d: -f1)
accounted "$arrayJob" "$tasks"
accounted "$missingJob" 1
expected=$(for ((task = 1; task <= tasks; task++)); do
  if ((task == failedTask || task == fullTask)); then echo "${arrayJob}_$task FAILED 127:0"; else echo "${arrayJob}_$task COMPLETED 0:0"; fi
done | sort)
shown=$(sacct -X -j "$arrayJob" --format=JobID,State,ExitCode | tail -n +3 | awk '{ print $1, $2, $3 }' | sort)
check '[[ $shown == "$expected" ]]' "sacct -X on the array: $(grep -v COMPLETED <<< "$shown" | tr '\n' ' ')and $(grep -c COMPLETED <<< "$shown") COMPLETED 0:0"
expectedAll=$(sed 's/^\([^ ]*\)\(.*\)$/\1\2\n\1.batch\2/' <<< "$expected" | sort)
shownAll=$(sacct -j "$arrayJob" --format=JobID,State,ExitCode | tail -n +3 | awk '{ print $1, $2, $3 }' | sort)
check '[[ $shownAll == "$expectedAll" ]]' "sacct without -X on the array: each task and its .batch line"
expected=$(for ((task = 1; task <= tasks; task++)); do
  if ((task == failedTask || task == fullTask)); then echo "$task FAILED NonZeroExitCode 255:0"; else echo "$task COMPLETED None 0:0"; fi
done)
scontrolTasks() {
  scontrol -o show job "$1" |
    sed -n 's/.* ArrayTaskId=\([0-9]*\) .* JobState=\([A-Z]*\) Reason=\([^ ]*\) .* ExitCode=\([0-9:]*\) .*/\1 \2 \3 \4/p' | sort -n
}
shown=$(scontrolTasks "$arrayJob")
check '[[ $shown == "$expected" ]]' "scontrol show job on the array: $(grep -v COMPLETED <<< "$shown" | tr '\n' ' ')and $(grep -c COMPLETED <<< "$shown") COMPLETED None 0:0"
check 'grep -q -x " file not open "$'"'\r'"' array/batches/batch-13/console.txt' "the failed batches say why: batch-13/console.txt ( file not open )"
check '[[ $(cat "array/slurm-${arrayJob}_$fullTask.out") == "solorun: error writing out.dat" ]]' "and slurm-${arrayJob}_$fullTask.out ($(cat "array/slurm-${arrayJob}_$fullTask.out"))"
shown="$(sacct -X -j "$missingJob" --format=JobID,State,ExitCode | tail -n +3 | awk '{ print $2, $3 }'), $(scontrolTasks "$missingJob")"
check '[[ $shown == "FAILED 127:0, 1 FAILED NonZeroExitCode 127:0" ]]' "solorun not on PATH, sacct -X and scontrol: $shown"
check 'grep -q "exec: solorun: not found" "missing/slurm-${missingJob}_1.out"' "the shell's message in slurm-${missingJob}_1.out: $(cat "missing/slurm-${missingJob}_1.out")"

# The stopped batches: the first lines of a full run, whole, in each file;
# each stopped mid-run.
ended "$timedOutJob" 180
accounted "$timedOutJob" 1
accounted "$cancelledJob" 1
mkdir -p reference/{cancelled,timed-out}
lines=$(wc -l < stopped/batches/cancelled/out.dat)
manyCases "$lines" > reference/cancelled/ins.dat
cp "$source/tests/data/finite_cases.dat" reference/timed-out/ins.dat
for batch in cancelled timed-out; do
  (cd "reference/$batch" && solorun > console.txt && tail -n +2 out.dat > results.txt)
  tail -n +2 "stopped/batches/$batch/out.dat" > "stopped/batches/$batch/results.txt"
done
state() { sacct -X -n -P -j "$1" --format=State; }
check '[[ $(state "$cancelledJob") == "CANCELLED by 0" && $(state "$timedOutJob") == TIMEOUT ]]' \
  "the states of the stopped batches: $(state "$cancelledJob"), $(state "$timedOutJob")"
for batch in cancelled timed-out; do
  for file in console.txt results.txt; do
    check 'wholeLinesOf "stopped/batches/$batch/$file" "reference/$batch/$file"' "$batch: $file in whole lines, the first of a full run"
  done
done
check '(($(wc -l < stopped/batches/cancelled/out.dat) < 1 + 2 * 20000))' "scancel mid-run"
lines=$(wc -l < stopped/batches/timed-out/out.dat)
check '((lines >= 601 && lines < 1 + 2 * 303))' "the time limit in a long case, after the 300 finite cases"
echo "cancelled after $(($(wc -l < stopped/batches/cancelled/out.dat) / 2)) cases of 20000, out of time after $((lines / 2)) of 303"

echo "Slurm lines checked in $(elapsed)"
if ((failures)); then
  echo "$failures Slurm checks failed"
  exit 1
fi
