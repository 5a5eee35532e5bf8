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
// ChoosingRounding rounds a case of RoundingPathChoice::minimumStepsToChoose
// steps or more in the register or by store, whichever its first blocks,
// timed, show to be faster on this processor (rounding_path_choice.h), and
// a shorter case as RoundingInRegister.
// runCaseOnX87 is the one the build selects: ChoosingRounding, or
// RoundingByStore with RECURRENCE_X87_STORE_ROUNDING, or RoundingInRegister
// with RECURRENCE_X87_NO_ROUNDING_CHOICE.
// Signalling NaNs, which no case file gives, are outside this promise: an x87
// operation treats one in memory apart from a quiet one, and how often the
// compiled C++ widens a value first is the compiler's choice.

#include "arithmetic/extended.h"
#include "kernel/accumulator_bank.h"
#include "kernel/case_record.h"

#if RECURRENCE_HAS_X87_EXTENDED
namespace kernel {

KernelResult runCaseOnX87(AccumulatorBank& bank, const CaseRecord& record);
KernelResult runCaseOnX87RoundingByStore(AccumulatorBank& bank, const CaseRecord& record);
KernelResult runCaseOnX87RoundingInRegister(AccumulatorBank& bank, const CaseRecord& record);
KernelResult runCaseOnX87ChoosingRounding(AccumulatorBank& bank, const CaseRecord& record);

}  // namespace kernel
#endif
