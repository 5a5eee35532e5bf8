# Sourced by the CI scripts that compare builds byte for byte.
#
# runInFolder DIR CASEFILE COMMAND...: DIR made anew with CASEFILE as its
# ins.dat, COMMAND run there with standard output to console.txt and its
# exit status written to status.txt; ins.dat removed again, so that DIR
# holds exactly what the run wrote.
runInFolder() {
  local dir=$1 caseFile=$2
  shift 2
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$caseFile" "$dir/ins.dat"
  local status=0
  (cd "$dir" && "$@" > console.txt) || status=$?
  echo "$status" > "$dir/status.txt"
  rm "$dir/ins.dat"
}

# sameBytes EXPECTED ACTUAL WHAT: true when the two folders hold the same
# files with the same bytes; otherwise says so, with the first lines of the
# difference, and is false.
sameBytes() {
  if diff -r "$1" "$2" > /dev/null; then
    return 0
  fi
  echo "DIFFERENT: $3"
  diff -r "$1" "$2" | head -20 || true
  return 1
}
