#pragma once
// The agreement test of the verification program: two results of one
// sequence agree when |a - b| < 1e-10 (a difference of exactly 1e-10 does
// not), when they are the same infinity, or when both are NaN. The test is
// symmetric in a and b. The difference is the binary64 one on every
// platform; where the x87 computes binary64 values that takes the
// environment process::establishFloatingPointEnvironment sets.

namespace twinrun {

inline constexpr double agreementTolerance = 1e-10;

bool resultsAgree(double a, double b);

}  // namespace twinrun
