#!/usr/bin/env bash
# The commands of README.md, then of CONTRIBUTING.md, as a newcomer runs
# them: every indented block of lines is taken in order and run in one bash
# shell in a fresh clone of HEAD, with a HOME of its own (so that the user
# install goes to a scratch ~/.local); a command that fails, or a block left
# out below that no longer exists, fails the check. After the user install,
# the installed files are checked (the programs on PATH, the manual pages
# found by man, LICENSE and CHANGELOG.md under their names), and at the end
# the uninstall must have left no file. Also checks that every version the
# two pages name (package and .zip names, --version's line) is the
# project's. About 100 s on 2 cores, most of it the test workflow.
set -euo pipefail
cd "$(dirname "$0")/.."

# Blocks not run: each one's first line, then why. Each must match a block.
skipped=(
  # README.md
  '1' 'a case file, not a command'
  'Test   0 n = 3 end' 'output, not a command'
  'cmake --install build/release' 'installs in /usr/local as root, on this machine: the same install runs with --prefix ~/.local'
  'cmake --workflow --preset package' 'apt installs the package system-wide as root: .ci/package.sh runs these three lines'
  'find batches -mindepth 1 -maxdepth 1 -type d -print0 |' 'needs batch folders: .ci/batches.sh runs it on its own'
  'parallel --jobs "$(nproc)" --joblog batches.log '"'"'cd {} && solorun > console.txt'"'"' ::: batches/*/' 'the same (.ci/batches.sh)'
  "awk -F '\\t' 'NR > 1 { failed[\$9] = \$7 || \$8 } END { for (c in failed) if (failed[c]) print c }' batches.log" 'the same (.ci/batches.sh)'
  'parallel --retry-failed --joblog batches.log' 'the same (.ci/batches.sh)'
  'ls -d batches/*/ > batches.txt && sbatch --array=1-$(wc -l < batches.txt) batch.sh' 'needs Slurm: .ci/slurm.sh runs it on a real one'
  '#!/bin/bash' 'a file, batch.sh, not a command'
  'sacct -X -j JOBID --format=JobID,State,ExitCode' 'needs Slurm and a job: .ci/slurm.sh runs it'
  # CONTRIBUTING.md
  'KERNEL_DIFFERENTIAL_CASES=10000000 KERNEL_DIFFERENTIAL_LONG_CASES=200000 KERNEL_REFERENCE_HISTORIES=500000 build/ci/tests/unit_tests --gtest_filter='"'"'KernelDifferential.*:KernelReference.*'"'"'' 'a long run of about 6 minutes, not for CI'
  'git clone <repository> recurrence && cd recurrence && git checkout <release commit>' 'placeholders: .ci/source_package.sh builds both packages so, from two clones'
)

failures=0
version=$(sed -n 's/^project(recurrence VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
named=$(grep -ohE 'recurrence[_-][0-9]+\.[0-9]+|\(recurrence\) [0-9]+\.[0-9]+' README.md CONTRIBUTING.md |
        grep -oE '[0-9]+\.[0-9]+$' | sort -u)
if [[ $named != "$version" ]]; then
  echo "README.md and CONTRIBUTING.md name versions $(echo $named), not the project's $version only"
  failures=$((failures + 1))
fi

# blocks FILE: each indented block (lines indented by 4 or more after a
# blank line, up to the next unindented line) with its indentation removed,
# a line "@@ FILE LINE" before each.
blocks() {
  awk -v file="$1" '
    /^ *$/ { blank = 1; if (inBlock) pending = pending "\n"; next }
    /^    / && (inBlock || blank) {
      if (!inBlock) { match($0, /^ */); indent = RLENGTH; printf "@@ %s %d\n", file, NR; inBlock = 1; pending = "" }
      printf "%s%s\n", pending, substr($0, indent + 1); pending = ""; blank = 0; next
    }
    { inBlock = 0; blank = 0 }' "$1"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone=$scratch/recurrence
git clone -q "$PWD" "$clone"
mkdir "$scratch/home"

# The script the shell runs: each block's lines (a line ending in | or \ is
# continued by the next), each command's status checked.
script=$scratch/commands.sh
{
  echo 'fail() { echo "FAILED with status $1: $2"; exit 1; }'
  echo 'checkInstall() {'
  echo '  [[ $(command -v solorun) == $HOME/.local/bin/solorun && $(command -v twinrun-check) == $HOME/.local/bin/twinrun-check ]] || fail 1 "the installed programs are not on PATH"'
  echo '  [[ $(man -w twinrun-check) == $HOME/.local/share/man/man1/twinrun-check.1.gz ]] || fail 1 "man -w twinrun-check: $(man -w twinrun-check)"'
  echo '  for file in LICENSE CHANGELOG.md README.md examples/ins.dat; do'
  echo '    [[ -f $HOME/.local/share/doc/recurrence/$file ]] || fail 1 "the install lacks share/doc/recurrence/$file"'
  echo '  done'
  echo '}'
} > "$script"
ran=0
used=()
current=""
flush() {
  [[ -n $current ]] || return 0
  local first=${current%%$'\n'*} i
  first=${first%"${first##*[! ]}"}
  for ((i = 0; i < ${#skipped[@]}; i += 2)); do
    if [[ $first == "${skipped[i]}" ]]; then
      used[$i]=1
      echo "skipped: $where: $first (${skipped[i + 1]})"
      current=""
      return 0
    fi
  done
  ran=$((ran + 1))
  echo "echo \"== $where (at \$SECONDS s)\"" >> "$script"
  local command="" line
  while IFS= read -r line; do
    command+=$line
    if [[ $line == *'|' || $line == *'\' ]]; then
      command+=$'\n'
      continue
    fi
    [[ -n $command ]] || continue
    printf '%s\n' "$command" >> "$script"
    printf 'status=$?; ((status == 0)) || fail "$status" %q\n' "$where: $command" >> "$script"
    command=""
  done <<< "$current"
  [[ $first != 'export PATH="$HOME/.local/bin:$PATH"' ]] || echo checkInstall >> "$script"
  current=""
}
while IFS= read -r line; do
  if [[ $line == '@@ '* ]]; then
    flush
    read -r _ file number <<< "$line"
    where="$file line $number"
  else
    current+=${current:+$'\n'}$line
  fi
done < <(blocks README.md; blocks CONTRIBUTING.md)
flush
for ((i = 0; i < ${#skipped[@]}; i += 2)); do
  if [[ -z ${used[$i]:-} ]]; then
    echo "no block begins with the skipped line '${skipped[i]}': update the list in $0"
    failures=$((failures + 1))
  fi
done
# The uninstalls leave no file in ~/.local.
echo '[[ -z $(find "$HOME/.local" -type f) ]] || fail 1 "files left after the uninstall: $(find "$HOME/.local" -type f | head -5)"' >> "$script"

echo "running $ran blocks in one shell in a fresh clone (log: the lines after each ==)"
start=$SECONDS
if (cd "$clone" && env HOME="$scratch/home" bash --noprofile --norc "$script" > "$scratch/log" 2>&1); then
  grep '^== ' "$scratch/log"
  echo "every block ran in $((SECONDS - start)) s"
else
  tail -30 "$scratch/log"
  failures=$((failures + 1))
fi
if ((failures)); then
  echo "$failures README and CONTRIBUTING checks failed"
  exit 1
fi
echo "README.md and CONTRIBUTING.md: every command runs in order on a fresh clone"
