#pragma once
// AccumulatorBank: the six binary64 running sums of one kernel instance.
// All start at +0.0 and are never reset; they change only through feedTerms
// (or feedWidenedTerms), which adds the terms of one index to every sum. Each
// addition is evaluated in the extended format and the new sum is rounded once
// to binary64.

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

  // The same, for terms the caller holds widened already.
  void feedWidenedTerms(Extended xk, Extended yk, Extended zk, Extended uk) {
    using E = Extended;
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

}  // namespace kernel
