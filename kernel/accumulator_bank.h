#pragma once
// AccumulatorBank: the six binary64 running sums of one kernel instance.
// All start at +0.0 and are never reset; a kernel changes them only by
// adding the terms of one index to every sum, as feedTerms does (statement F
// of step_statements.h, in each form of the step: the x87 kernel copies the
// bank into its slots for a run and back). Each addition is evaluated in the
// extended format and the new sum is rounded once to binary64.
// WidenedSums holds a bank's sums widened for the length of one run, for
// arithmetic types that widen at a cost, and reads them back bit for bit.
//
// RECURRENCE_ACCUMULATOR_SUMS(S) lists the six sums once, in their order;
// every copy of a bank, and every comparison of two, goes through it.

#define RECURRENCE_ACCUMULATOR_SUMS(S) S(sumSqX) S(sumSqY) S(sumSqZ) S(sumXPlusU) S(sumAbsXMinusU) S(sumYPlusU)

namespace kernel {

struct AccumulatorBank {
#define RECURRENCE_DECLARE_SUM(name) double name = 0.0;
  RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_DECLARE_SUM)
#undef RECURRENCE_DECLARE_SUM

  // Adds the terms of one index to every sum, in the arithmetic the build
  // selects: the bank feed of the step (step_statements.h, statement F),
  // defined in recurrence_kernel.cpp.
  void feedTerms(double xk, double yk, double zk, double uk);
};

// The six sums as E values, each a binary64 value widened.
template <typename E>
struct WidenedSums {
#define RECURRENCE_DECLARE_SUM(name) E name;
  RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_DECLARE_SUM)
#undef RECURRENCE_DECLARE_SUM

  explicit WidenedSums(const AccumulatorBank& bank) {
#define RECURRENCE_WIDEN_SUM(name) name = E(bank.name);
    RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_WIDEN_SUM)
#undef RECURRENCE_WIDEN_SUM
  }

  void writeTo(AccumulatorBank& bank) const {
#define RECURRENCE_NARROW_SUM(name) bank.name = name.toBinary64();
    RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_NARROW_SUM)
#undef RECURRENCE_NARROW_SUM
  }
};

}  // namespace kernel
