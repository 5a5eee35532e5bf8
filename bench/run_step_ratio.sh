#!/usr/bin/env bash
# The kernel step against the x87 yardstick, side by side in one run:
# x87_step_floor and binary64_step_floor (the same statements in plain
# binary64, the floor of any arithmetic built from binary64 operations; both
# from ../shared/yardsticks) and solorun of a GCC and a Clang
# Release build on the same one-case file, interleaved round by round in
# rotated order, pinned to one CPU; given, also solorun builds with the
# software type forced. Prints the minimum and the median ns per step of each
# and the ratios of the minima against the floor and against the latency
# model of the yardsticks (critical_path.py fed with this machine's
# latencies from x87_latency, for rounding by store and in the register),
# and with CALLGRIND=1 the instructions per step of each build (a case of
# 10^5 steps minus the same case of 2 steps).
# The programs also run a second case whose terms keep leaving the binary64
# normal range ("limits"), where the x87 kernel often goes by store; its
# ratios are to the floor on the first case.
# The yardsticks are measuring tools kept beside the tree, not part of it:
# without them the script says so and times the builds alone, the ratios
# then to the GCC build.
#
# Given a store build and an always-in-register build (of the GCC build's
# commit), it also prints the GCC build against the faster of the two on
# each case: the default build's rounding choice, target within 3%.
#
# Usage: bench/run_step_ratio.sh [gcc solorun] [clang solorun] [store solorun] [register solorun]
#        (default build/ci/solorun/solorun and build/ci-clang/solorun/solorun;
#        the third, optional, a build with RECURRENCE_X87_STORE_ROUNDING=ON,
#        the fourth, optional, one with RECURRENCE_X87_ROUNDING_CHOICE=OFF;
#        bench/run_step_table.sh builds all of them and the software builds)
# Environment: ROUNDS (7), PIN_CPU (14), YARDSTICKS (the yardsticks' folder,
# ../shared/yardsticks; a worktree elsewhere names it), FLOOR (the
# yardstick's binary; built into build/yardsticks when missing), SOFT_GCC and
# SOFT_CLANG (solorun built with RECURRENCE_SOFT_EXTENDED=ON), EXTRA (more
# builds as "label=solorun ...", each timed on both cases, to compare
# configurations or commits in the same run), CALLGRIND (0; 1 needs valgrind).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
gccRun=$(realpath -m "${1:-$root/build/ci/solorun/solorun}")
clangRun=$(realpath -m "${2:-$root/build/ci-clang/solorun/solorun}")
storeRun=${3:+$(realpath -m "$3")}
registerRun=${4:+$(realpath -m "$4")}
softGccRun=${SOFT_GCC:+$(realpath -m "$SOFT_GCC")}
softClangRun=${SOFT_CLANG:+$(realpath -m "$SOFT_CLANG")}
yardsticks=${YARDSTICKS:-$root/../shared/yardsticks}
floor=${FLOOR:-$root/build/yardsticks/x87_step_floor}
floor64=$(dirname "$floor")/binary64_step_floor
rounds=${ROUNDS:-7}
pin=(taskset -c "${PIN_CPU:-14}")
for binary in "$gccRun" "$clangRun" $storeRun $softGccRun $softClangRun; do
  [[ -x $binary ]] || { echo "missing $binary: build first (bench/run_step_table.sh builds every configuration)" >&2; exit 1; }
done
if [[ ! -x $floor || ! -x $floor64 ]] && [[ -x $yardsticks/build.sh ]]; then
  "$yardsticks/build.sh" "$(dirname "$floor")" >/dev/null
fi
yardstick=1
if [[ ! -x $floor || ! -x $floor64 ]]; then
  echo "no yardsticks at $yardsticks (nor FLOOR): timing the builds without x87_step_floor," \
    "binary64_step_floor and the latency model, ratios to the GCC build" >&2
  yardstick=0
fi

# Terms and sums stay normal over the whole case, so the x87 never takes its
# slow paths.
n=5000000
caseArgs=(-1.3 3.9 1.8 -9 -9.72 -5.61 0.5 1 -5.57 8.4 8.36 9.75)
steps=$((n - 2))
work=$(mktemp -d /tmp/step-ratio.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The same case with the terms scaled by 1e150: values keep falling
# below 2^-1022 (u ends at 0), from the first steps on.
limitsArgs=(-1.3 3.9 1.8 -9 -9.72e150 -5.61e150 0.5e150 1e150 -5.57e150 8.4e150 8.36e150 9.75e150)
mkdir "$work/normal" "$work/limits"
printf '1\n%s %s\n' "$n" "${caseArgs[*]}" >"$work/normal/ins.dat"
printf '1\n%s %s\n' "$n" "${limitsArgs[*]}" >"$work/limits/ins.dat"

names=(gcc clang gcc-limits clang-limits)
((yardstick == 0)) || names=(floor floor64 "${names[@]}")
if [[ -n $storeRun ]]; then
  names+=(store store-limits)
fi
if [[ -n $registerRun ]]; then
  names+=(register register-limits)
fi
[[ -z $softGccRun ]] || names+=(soft-gcc soft-gcc-limits)
[[ -z $softClangRun ]] || names+=(soft-clang soft-clang-limits)
declare -A extraRun=()
extraNames=()
for entry in ${EXTRA:-}; do
  case ${entry%%=*} in
    floor | floor64 | gcc | clang | store | register | soft-gcc | soft-clang | *-limits)
      echo "EXTRA: the label ${entry%%=*} is taken" >&2
      exit 1
      ;;
  esac
  extraRun[${entry%%=*}]=$(realpath "${entry#*=}")
  extraNames+=("${entry%%=*}")
  names+=("${entry%%=*}" "${entry%%=*}-limits")
done
run_one() {
  case $1 in
    floor) "${pin[@]}" "$floor" "$n" "${caseArgs[@]}" ;;
    floor64) "${pin[@]}" "$floor64" "$n" "${caseArgs[@]}" ;;
    gcc) (cd "$work/normal" && "${pin[@]}" "$gccRun") ;;
    clang) (cd "$work/normal" && "${pin[@]}" "$clangRun") ;;
    store) (cd "$work/normal" && "${pin[@]}" "$storeRun") ;;
    register) (cd "$work/normal" && "${pin[@]}" "$registerRun") ;;
    gcc-limits) (cd "$work/limits" && "${pin[@]}" "$gccRun") ;;
    clang-limits) (cd "$work/limits" && "${pin[@]}" "$clangRun") ;;
    store-limits) (cd "$work/limits" && "${pin[@]}" "$storeRun") ;;
    register-limits) (cd "$work/limits" && "${pin[@]}" "$registerRun") ;;
    soft-gcc) (cd "$work/normal" && "${pin[@]}" "$softGccRun") ;;
    soft-clang) (cd "$work/normal" && "${pin[@]}" "$softClangRun") ;;
    soft-gcc-limits) (cd "$work/limits" && "${pin[@]}" "$softGccRun") ;;
    soft-clang-limits) (cd "$work/limits" && "${pin[@]}" "$softClangRun") ;;
    *-limits) (cd "$work/limits" && "${pin[@]}" "${extraRun[${1%-limits}]}") ;;
    *) (cd "$work/normal" && "${pin[@]}" "${extraRun[$1]}") ;;
  esac
}

# The same results first: solorun's six digits against the floor's %.17g
# (without the floor, against the GCC build's).
if ((yardstick)); then
  expected=$(run_one floor | awk '{ printf "x %g y %g z %g u %g", $1, $2, $3, $4 }')
else
  expected=$(run_one gcc | sed -n 2p | tr -d '\r' | sed 's/^ *//')
fi
for name in gcc clang ${storeRun:+store} ${registerRun:+register} ${softGccRun:+soft-gcc} ${softClangRun:+soft-clang} ${extraNames[@]+"${extraNames[@]}"}; do
  got=$(run_one "$name" | sed -n 2p | tr -d '\r' | sed 's/^ *//')
  if [[ $got != "$expected" ]]; then
    echo "$name solorun gives '$got', the floor '$expected'" >&2
    exit 1
  fi
done
# On the second case the builds agree with each other.
expected=$(run_one gcc-limits)
for name in clang-limits ${storeRun:+store-limits} ${registerRun:+register-limits} ${softGccRun:+soft-gcc-limits} ${softClangRun:+soft-clang-limits} ${extraNames[@]+"${extraNames[@]/%/-limits}"}; do
  if [[ $(run_one "$name") != "$expected" ]]; then
    echo "$name solorun differs from gcc-limits" >&2
    exit 1
  fi
done

for ((round = 0; round < rounds; ++round)); do
  for ((i = 0; i < ${#names[@]}; ++i)); do
    name=${names[$(((i + round) % ${#names[@]}))]}
    start=$(date +%s%N)
    run_one "$name" >/dev/null
    end=$(date +%s%N)
    echo "$name $(((end - start)))" >>"$work/times.txt"
  done
done

# The latency model on this machine's latencies: the chain of the step with
# every rounding a store and reload, and with every rounding one multiply.
modelStore=0
modelRegister=0
if ((yardstick)) && [[ -x $yardsticks/critical_path.py && -x $(dirname "$floor")/x87_latency ]]; then
  latencies=$("${pin[@]}" "$(dirname "$floor")/x87_latency" | awk '
    /core clock/ { for (i = 1; i <= NF; ++i) if ($i == "GHz") ghz = $(i - 1) }
    /^fadd st/ { add = $(NF - 1) } /^fmul st/ { mul = $(NF - 1) } /^fdiv st/ { div = $(NF - 1) }
    /^fstp m64 \+ fld m64/ { round = $(NF - 1) }
    END { print ghz, add, mul, div, round }')
  read -r ghz add mul div round <<<"$latencies"
  model() {
    "$yardsticks/critical_path.py" --ghz "$ghz" --add "$add" --mul "$mul" --div "$div" --round "$1" \
      --case "$n" "${caseArgs[@]}" | awk '/^predicted +\+0 rewritten/ { print $(NF - 1) }'
  }
  modelStore=$(model "$round")
  modelRegister=$(model "$mul")
  echo "x87 latencies (cycles): add $add, mul $mul, div $div, store and reload $round; clock $ghz GHz"
  echo "latency model: $modelStore ns per step rounding by store, $modelRegister ns rounding in the register"
fi

awk -v steps="$steps" -v rounds="$rounds" -v names="${names[*]}" -v modelStore="$modelStore" \
    -v modelRegister="$modelRegister" -v base="$( ((yardstick)) && echo floor || echo gcc)" \
    -v paths="${storeRun:+${registerRun:+1}}" '
  { t[$1, ++count[$1]] = $2 / steps }
  END {
    k = split(names, order, " ")
    for (m = 1; m <= k; ++m) {
      name = order[m]; c = count[name]
      for (i = 1; i <= c; ++i) v[i] = t[name, i]
      for (i = 2; i <= c; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) { s = v[j]; v[j] = v[j - 1]; v[j - 1] = s }
      minimum[name] = v[1]; median[name] = v[int((c + 1) / 2)]
    }
    label["floor"] = "x87_step_floor"; label["floor64"] = "binary64_step_floor"
    label["gcc"] = "solorun GCC"; label["clang"] = "solorun Clang"
    label["store"] = "solorun store path"; label["gcc-limits"] = "GCC, limits case"
    label["register"] = "solorun register path"; label["register-limits"] = "register path, limits"
    label["clang-limits"] = "Clang, limits case"; label["store-limits"] = "store path, limits"
    label["soft-gcc"] = "software type, GCC"; label["soft-clang"] = "software type, Clang"
    label["soft-gcc-limits"] = "software GCC, limits"; label["soft-clang-limits"] = "software Clang, limits"
    printf "ns per step, %d rounds (minimum, median; ratios of the minimum to the %s", rounds, (base == "floor" ? "floor" : "GCC build")
    printf "%s):\n", (modelStore > 0 ? " and to the models" : "")
    for (m = 1; m <= k; ++m) {
      name = order[m]
      printf "  %-22s %6.1f  %6.1f", (name in label) ? label[name] : name, minimum[name], median[name]
      printf "   %s %.3f", base, minimum[name] / minimum[base]
      if (modelStore > 0)
        printf "   store model %.3f   register model %.3f", minimum[name] / modelStore, minimum[name] / modelRegister
      printf "\n"
    }
    if (paths) {
      printf "GCC build against the faster of the store and register builds (minima; medians), target <= 1.03:\n"
      for (m = 0; m < 2; ++m) {
        suffix = m ? "-limits" : ""
        faster = minimum["store" suffix] < minimum["register" suffix] ? minimum["store" suffix] : minimum["register" suffix]
        fasterMedian = median["store" suffix] < median["register" suffix] ? median["store" suffix] : median["register" suffix]
        r = minimum["gcc" suffix] / faster
        printf "  %-14s %.3f (%.3f)   %s\n", m ? "limits case" : "normal case", r, median["gcc" suffix] / fasterMedian,
          r <= 1.03 ? "met" : "MISSED"
      }
    }
  }' "$work/times.txt"

if [[ ${CALLGRIND:-0} == 1 ]]; then
  # Instructions per step: the same case at 10^5 + 2 and at 2 steps.
  mkdir "$work/short" "$work/long"
  printf '1\n2 %s\n' "${caseArgs[*]}" >"$work/short/ins.dat"
  printf '1\n100002 %s\n' "${caseArgs[*]}" >"$work/long/ins.dat"
  instructions() {
    (cd "$2" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" >/dev/null 2>"$work/valgrind.txt")
    awk '/Collected/ { print $NF }' "$work/valgrind.txt"
  }
  echo "instructions per step (callgrind):"
  for build in "gcc $gccRun" "clang $clangRun" ${storeRun:+"store $storeRun"} ${softGccRun:+"soft-gcc $softGccRun"} \
    ${softClangRun:+"soft-clang $softClangRun"}; do
    read -r name binary <<<"$build"
    long=$(instructions "$binary" "$work/long")
    short=$(instructions "$binary" "$work/short")
    printf '  %-12s %s\n' "$name" "$(((long - short) / 100000))"
  done
fi
