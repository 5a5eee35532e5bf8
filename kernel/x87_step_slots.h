#pragma once
// The memory the x87 kernel's step reads and writes (x87_kernel.cpp), laid
// out from the place lists of step_statements.h: StepSlots, everything
// besides the window at fixed offsets from one base register (the bank copied
// in for a run and back out), and Terms, one group of the window. The
// assembly text reaches each place at the offset the compiler gives it
// (x87_places.cpp), never at a number written by hand.

#include "arithmetic/platform.h"

#if RECURRENCE_HAS_X87_EXTENDED
#include <cstdint>

#include "kernel/accumulator_bank.h"
#include "kernel/step_statements.h"

namespace kernel::x87 {

// clang-format off
#define X87_DOUBLE_SLOT(name) double name;
#define X87_EXTENDED_SLOT(name) long double name;
struct StepSlots {
  RECURRENCE_STEP_COEFFICIENTS(X87_DOUBLE_SLOT)  // zero: +0.0, a memory operand
  AccumulatorBank sums;
  RECURRENCE_STEP_STORED(X87_DOUBLE_SLOT)
  RECURRENCE_STEP_EXTENDED_CONSTANTS(X87_EXTENDED_SLOT)
  double one;                          // 1.0, the operand of an in-register rounding
  std::uint16_t control53, control64;  // the control word at 53 and at 64 bits, to nearest
};
#undef X87_DOUBLE_SLOT
#undef X87_EXTENDED_SLOT
// clang-format on

// One group of the window: the terms x, y, z, u of one index.
struct Terms {
  double x, y, z, u;
};

}  // namespace kernel::x87
#endif
