#pragma once
// AccumulatorBank: the six binary64 running sums of one kernel instance.
// All start at +0.0 and are never reset; they change only through feedTerms
// (or feedWidenedTerms), which adds the terms of one index to every sum. Each
// addition is evaluated in the extended format and the new sum is rounded once
// to binary64. WidenedSums holds a bank's sums widened for the length of one
// run and feeds them bit for bit alike; writeTo puts them back.

#include "kernel/extended.h"

namespace kernel {

struct AccumulatorBank {
  double sumSqX = 0.0;
  double sumSqY = 0.0;
  double sumSqZ = 0.0;
  double sumXPlusU = 0.0;
  double sumAbsXMinusU = 0.0;
  double sumYPlusU = 0.0;

  void feedTerms(double xk, double yk, double zk, double uk) {
    feedWidenedTerms(Extended(xk), Extended(yk), Extended(zk), Extended(uk));
  }

  // The same in the arithmetic E, for terms the caller holds widened already.
  template <typename E>
  void feedWidenedTerms(E xk, E yk, E zk, E uk) {
    sumSqX = (E(sumSqX) + xk * xk).toBinary64();
    sumSqY = (E(sumSqY) + yk * yk).toBinary64();
    sumSqZ = (E(sumSqZ) + zk * zk).toBinary64();

    // The terms of the plain and absolute sums are stored to binary64 before
    // they are added, so each is rounded twice: by the operation, then on storing.
    sumXPlusU = (E(sumXPlusU) + addRoundedToBinary64(xk, uk)).toBinary64();
    sumAbsXMinusU = (E(sumAbsXMinusU) + subtractRoundedToBinary64(xk, uk).abs()).toBinary64();
    sumYPlusU = (E(sumYPlusU) + addRoundedToBinary64(yk, uk)).toBinary64();
  }
};

// The same six sums held in the extended format during a run, for arithmetic
// types that widen at a cost: each stays a binary64 value (every new sum is
// rounded to binary64 and kept widened), so it is read and fed bit for bit as
// the bank's, and written back to the bank when the run ends.
template <typename E>
struct WidenedSums {
  E sumSqX, sumSqY, sumSqZ, sumXPlusU, sumAbsXMinusU, sumYPlusU;

  explicit WidenedSums(const AccumulatorBank& bank)
      : sumSqX(bank.sumSqX),
        sumSqY(bank.sumSqY),
        sumSqZ(bank.sumSqZ),
        sumXPlusU(bank.sumXPlusU),
        sumAbsXMinusU(bank.sumAbsXMinusU),
        sumYPlusU(bank.sumYPlusU) {}

  void writeTo(AccumulatorBank& bank) const {
    bank.sumSqX = sumSqX.toBinary64();
    bank.sumSqY = sumSqY.toBinary64();
    bank.sumSqZ = sumSqZ.toBinary64();
    bank.sumXPlusU = sumXPlusU.toBinary64();
    bank.sumAbsXMinusU = sumAbsXMinusU.toBinary64();
    bank.sumYPlusU = sumYPlusU.toBinary64();
  }

  // Inlined into the step, where the terms already sit in registers.
  [[gnu::always_inline]] void feedWidenedTerms(E xk, E yk, E zk, E uk) {
    sumSqX = addRoundedToBinary64(sumSqX, xk * xk);
    sumSqY = addRoundedToBinary64(sumSqY, yk * yk);
    sumSqZ = addRoundedToBinary64(sumSqZ, zk * zk);
    sumXPlusU = addRoundedToBinary64(sumXPlusU, addRoundedToBinary64(xk, uk));
    sumAbsXMinusU = addRoundedToBinary64(sumAbsXMinusU, subtractRoundedToBinary64(xk, uk).abs());
    sumYPlusU = addRoundedToBinary64(sumYPlusU, addRoundedToBinary64(yk, uk));
  }
};

}  // namespace kernel
