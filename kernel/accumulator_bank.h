#pragma once
// AccumulatorBank: the six binary64 running sums of one kernel instance.
// All start at +0.0 and are never reset; they change only through feedTerms,
// which adds the terms of one index to every sum. Each addition is evaluated
// in the extended format and the new sum is rounded once to binary64.

#include <cmath>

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
    using E = Extended;
    sumSqX = (E(sumSqX) + E(xk) * E(xk)).toBinary64();
    sumSqY = (E(sumSqY) + E(yk) * E(yk)).toBinary64();
    sumSqZ = (E(sumSqZ) + E(zk) * E(zk)).toBinary64();

    // The terms of the plain and absolute sums are stored to binary64 before
    // they are added, so each is rounded twice: by the operation, then on storing.
    const double xPlusU = (E(xk) + E(uk)).toBinary64();
    sumXPlusU = (E(sumXPlusU) + E(xPlusU)).toBinary64();
    const double xMinusU = (E(xk) - E(uk)).toBinary64();
    sumAbsXMinusU = (E(sumAbsXMinusU) + E(std::fabs(xMinusU))).toBinary64();
    const double yPlusU = (E(yk) + E(uk)).toBinary64();
    sumYPlusU = (E(sumYPlusU) + E(yPlusU)).toBinary64();
  }
};

}  // namespace kernel
