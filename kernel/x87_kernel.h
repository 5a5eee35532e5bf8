#pragma once
// The kernel written for the x87 unit, used where the hardware extended type
// exists (RECURRENCE_HAS_X87_EXTENDED, x86-64 with GCC or Clang only): the
// kernel of the hardware type.
//
// Each runCaseOnX87* does what the portable kernel does, to the last bit:
// feeds the index-0 terms into the bank, returns x0..u0 for n <= 1 and x1..u1
// for n == 2, and otherwise performs n - 2 steps with the same operations,
// roundings and selections as the portable kernel. The window of terms
// rotates by pointer and a selection picks an address.
// RoundingByStore keeps every binary64 value in memory, so each rounding is
// one store and each use a memory operand of the next x87 operation.
// RoundingInRegister rounds the values on the step's critical chain in the
// register (one multiply by 1.0 at 53-bit precision) and keeps them there;
// a block of steps that meets a value outside the binary64 normal range, or
// starts from one, is done again by store; it clears the x87 exception flags
// as it goes. Both set the x87 control word they need and leave it at 64
// bits, to nearest.
// ChoosingRounding rounds every case by the path the run's
// RoundingPathChoice holds (rounding_path_choice.h): by store until the
// choice asks for a measurement, which it then gets once, before the case
// at hand, from blocks of a case of the kernel's own, timed with the
// time-stamp counter. The bits never depend on it.
// Which path is the faster is the processor's: the in-register step loads
// the control word 36 times (twice a rounding). Where the processor predicts
// the loaded word (AMD family 25 model 1, Zen 3, with the placement in
// x87_kernel.cpp) the loads cost next to nothing and the register wins, at
// 0.82 of the store step. Where it does not (AMD family 26 model 2) a
// fldcw costs nothing on one dependent chain but some 16 ns (50 cycles)
// with four chains in flight (x87_rounding_probe), and about 31 ns (100
// cycles) in the step: 1230 ns a step in the register against 101 by store,
// at 3.15 GHz, so there the store path is 12 times the faster.
// runCaseOnX87 is the one the build selects: ChoosingRounding, or
// RoundingByStore with RECURRENCE_X87_STORE_ROUNDING, or RoundingInRegister
// with RECURRENCE_X87_NO_ROUNDING_CHOICE (those two leave the choice alone).
// Signalling NaNs, which no case file gives, are outside this promise: an x87
// operation treats one in memory apart from a quiet one, and how often the
// compiled C++ widens a value first is the compiler's choice.

#include "arithmetic/extended.h"
#include "kernel/accumulator_bank.h"
#include "kernel/case_record.h"
#include "kernel/rounding_path_choice.h"

#if RECURRENCE_HAS_X87_EXTENDED
namespace kernel {

KernelResult runCaseOnX87(AccumulatorBank& bank, RoundingPathChoice& choice, const CaseRecord& record);
KernelResult runCaseOnX87RoundingByStore(AccumulatorBank& bank, const CaseRecord& record);
KernelResult runCaseOnX87RoundingInRegister(AccumulatorBank& bank, const CaseRecord& record);
KernelResult runCaseOnX87ChoosingRounding(AccumulatorBank& bank, RoundingPathChoice& choice, const CaseRecord& record);

}  // namespace kernel
#endif
