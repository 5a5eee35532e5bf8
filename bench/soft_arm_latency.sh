#!/usr/bin/env bash
# The software type on ARM cores this machine does not have, estimated with
# llvm-mca (Debian's llvm-19, with the scheduling models of the Neoverse N1,
# V1 and V2; its apple-m1 uses the older Cyclone model, the same cycles as
# -mcpu=cyclone) on aarch64 code from the cross compilers, in two ways:
#  1. the step: an executed-instruction trace of one block of 32 in-range
#     steps (the kernel's stepsInRange, under qemu-aarch64 -singlestep -d exec)
#     of the case of run_step_ratio.sh, built with GCC and with Clang, fed to
#     llvm-mca as one straight run of instructions: instructions and cycles a
#     step (the block's entry and exit shared out over its 32 steps);
#  2. each operation's fall-through path (from its entry to the first jump or
#     return, every conditional branch not taken: the path the compiler lays
#     out as likely) repeated with its result fed back, and the division of the
#     significands alone, inline against the path that libgcc's __udivti3
#     takes for the same operands (the call, its return and the spills around
#     it not counted); then the yardsticks' latency model (critical_path.py)
#     fed with the estimates, in cycles per step, on the same case.
#
# Usage: bench/soft_arm_latency.sh
# Environment: CPUS ("neoverse-n1 neoverse-v1 neoverse-v2 apple-m1"),
# CXX_AARCH64 (aarch64-linux-gnu-g++), CLANG_AARCH64 (clang++-19, with
# --target=aarch64-linux-gnu), MCA (llvm-mca-19), QEMU (qemu-aarch64), LIBGCC
# (the cross libgcc.a), YARDSTICKS (../shared/yardsticks).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cpus=${CPUS:-neoverse-n1 neoverse-v1 neoverse-v2 apple-m1}
cxx=${CXX_AARCH64:-aarch64-linux-gnu-g++}
mca=${MCA:-llvm-mca-19}
clang=${CLANG_AARCH64:-clang++-19}
qemu=${QEMU:-qemu-aarch64}
libgcc=${LIBGCC:-$($cxx -print-libgcc-file-name)}
yardsticks=${YARDSTICKS:-$root/../shared/yardsticks}
work=$(mktemp -d /tmp/soft-arm.XXXXXX)
trap 'rm -rf "$work"' EXIT

# 1. The step, from a trace of one in-range block.
cat >"$work/driver.cpp" <<'CPP'
#include <cstdio>

#include "kernel/accumulator_bank.h"
#include "kernel/case_record.h"
#include "kernel/recurrence_kernel.h"

int main() {
  // 34 steps: steps 2..33, one block of 32 in range.
  const kernel::CaseRecord r{34, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75};
  kernel::AccumulatorBank bank{};
  const kernel::KernelResult result = kernel::runCasePortable<arithmetic::Extended>(bank, r);
  std::printf("%a %a %a %a\n", result.x, result.y, result.z, result.u);
}
CPP
kernelSources=("$root/kernel/recurrence_kernel.cpp" "$root/kernel/rounding_path_choice.cpp" "$root/kernel/x87_kernel.cpp")
flags=(-std=c++20 -O3 -DNDEBUG -ffp-contract=off -I"$root" -no-pie)
"$cxx" "${flags[@]}" "$work/driver.cpp" "${kernelSources[@]}" -o "$work/step-gcc"
"$clang" --target=aarch64-linux-gnu -fuse-ld=bfd "${flags[@]}" "$work/driver.cpp" "${kernelSources[@]}" -o "$work/step-clang"
blockSteps=32
printf '%-12s %14s %14s %12s %12s\n' "step" "GCC insns" "GCC cycles" "Clang insns" "Clang cycles"
declare -A stepInstructions stepCycles
for compiler in gcc clang; do
  binary=$work/step-$compiler
  read -r start size < <(nm -S "$binary" | awk '/stepsInRange/ { print $1, $2; exit }')
  first=$((16#$start))
  "$qemu" -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain \
    -dfilter "$(printf '0x%x..0x%x' "$first" $((first + 16#$size - 1)))" -D "$work/trace-$compiler.log" "$binary" >/dev/null
  # Each executed address as its instruction, branch targets and literal
  # addresses written as "." so that llvm-mca assembles them.
  aarch64-linux-gnu-objdump -d --no-show-raw-insn "$binary" >"$work/dis-$compiler.txt"
  python3 - "$work/dis-$compiler.txt" "$work/trace-$compiler.log" "$work/step-$compiler.s" <<'PY'
import re, sys
instructions = {}
for line in open(sys.argv[1]):
    m = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
    if m:
        operands = re.sub(r"\b[0-9a-f]+ <[^>]*>", ".", m.group(3).split("//")[0].strip())
        instructions[int(m.group(1), 16)] = (m.group(2) + " " + operands).strip()
trace = [instructions[int(m.group(1), 16)] for m in (re.search(r"\[[0-9a-f]+/([0-9a-f]+)/", l) for l in open(sys.argv[2])) if m]
open(sys.argv[3], "w").write("".join("\t" + t + "\n" for t in trace))
PY
  stepInstructions[$compiler]=$(wc -l <"$work/step-$compiler.s")
  for cpu in $cpus; do
    stepCycles[$compiler,$cpu]=$("$mca" -mtriple=aarch64-linux-gnu -mcpu="$cpu" -iterations=1 "$work/step-$compiler.s" 2>/dev/null |
      awk '/Total Cycles/ { print $3 }')
  done
done
for cpu in $cpus; do
  awk -v cpu="$cpu" -v s="$blockSteps" -v gi="${stepInstructions[gcc]}" -v gc="${stepCycles[gcc,$cpu]}" \
    -v ci="${stepInstructions[clang]}" -v cc="${stepCycles[clang,$cpu]}" \
    'BEGIN { printf "%-12s %14.0f %14.0f %12.0f %12.0f\n", cpu, gi / s, gc / s, ci / s, cc / s }'
done
echo "(a step: one block of $blockSteps in-range steps, traced, divided by $blockSteps)"
echo

# 2. The operations one by one, and the latency model.
cat >"$work/ops.cpp" <<'CPP'
#include "arithmetic/soft_extended.h"
using arithmetic::SoftExtended;
extern "C" {
SoftExtended opAdd(SoftExtended x, SoftExtended k) { return x + k; }
SoftExtended opMultiply(SoftExtended x, SoftExtended k) { return x * k; }
SoftExtended opDivide(SoftExtended x, SoftExtended k) { return x / k; }
SoftExtended opAddThenRound(SoftExtended x, SoftExtended k) { return (x + k).roundedToBinary64(); }
// The quotient, fed back as the low half of the next dividend, as in __udivti3(x0:x1, x2:x3).
std::uint64_t divideInline(std::uint64_t low, std::uint64_t high, std::uint64_t divisor) {
  std::uint64_t remainder;
  return arithmetic::soft_extended_detail::divideWide(high, low, divisor, remainder) ^ remainder;
}
}
CPP
"$cxx" -std=c++20 -O2 -ffp-contract=off -I"$root" -S "$work/ops.cpp" -o "$work/ops.s"
(cd "$work" && ar x "$libgcc" _udivdi3.o && aarch64-linux-gnu-objdump -d --no-show-raw-insn _udivdi3.o >udivti3.txt)

python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
conditional = {"b" + c for c in "eq ne cs cc hs lo mi pl vs vc hi ls ge lt gt le".split()}
def straight(lines):
    out = []
    for t in lines:
        op = t.split()[0]
        if op in ("ret", "b"):
            break
        if op in ("cbz", "cbnz", "tbz", "tbnz") or op in conditional or op.startswith("b."):
            continue
        out.append("\t" + t)
    return out
text = open(f"{work}/ops.s").read().split("\n")
for name in ("opAdd", "opMultiply", "opDivide", "opAddThenRound", "divideInline"):
    start = text.index(name + ":") + 1
    body = [l.strip() for l in text[start:] if l.strip() and not l.strip().startswith(".") and not l.strip().endswith(":")]
    open(f"{work}/{name}.s", "w").write("\n".join(straight(body)) + "\n")
# __udivti3 for a divisor below 2^64 with its top bit set and a high half below
# it: the entry, then the two digits (its code from 0x38 to the return).
path = []
for line in open(f"{work}/udivti3.txt"):
    m = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
    if not m:
        if path and "<" in line:
            break
        continue
    address = int(m.group(1), 16)
    if address <= 0x1c or 0x38 <= address <= 0xa8:
        path.append((m.group(2) + " " + m.group(3).split("//")[0]).strip())
open(f"{work}/divideLibgcc.s", "w").write("\n".join(straight(path)) + "\n")
PY

cycles() { "$mca" -mtriple=aarch64-linux-gnu -mcpu="$1" -iterations=100 "$work/$2.s" 2>/dev/null | awk '/Total Cycles/ { print $3 / 100 }'; }
case=(5000000 -1.3 3.9 1.8 -9 -9.72 -5.61 0.5 1 -5.57 8.4 8.36 9.75)
printf '%-12s %6s %6s %6s %8s %8s %8s %8s\n' core add mul div round "div inl" "div lib" "step"
for cpu in $cpus; do
  add=$(cycles "$cpu" opAdd)
  mul=$(cycles "$cpu" opMultiply)
  div=$(cycles "$cpu" opDivide)
  addRound=$(cycles "$cpu" opAddThenRound)
  inline=$(cycles "$cpu" divideInline)
  libgcc=$(cycles "$cpu" divideLibgcc)
  round=$(awk -v a="$add" -v r="$addRound" 'BEGIN { d = r - a; if (d < 0) d = 0; print d }')
  step=$("$yardsticks/critical_path.py" --ghz 1 --add "$add" --mul "$mul" --div "$div" --round "$round" --abs 1 \
    --case "${case[@]}" | awk '/^predicted +\+0 rewritten/ { print $(NF - 1) }')
  printf '%-12s %6s %6s %6s %8s %8s %8s %8s\n' "$cpu" "$add" "$mul" "$div" "$round" "$inline" "$libgcc" "$step"
done
echo "(cycles; div inl / div lib: the significands' division alone, inline and by __udivti3's path;"
echo " step: the latency model fed with add, mul, div and round, cycles per step)"
