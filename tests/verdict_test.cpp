#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "twinrun/verdict.h"

namespace {

TEST(Verdict, ToleranceAndNonFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tolerance = 1e-10;
  const struct {
    double a, b;
    bool agree;
  } table[] = {
      {1.0, 1.0, true},
      {0.0, -0.0, true},
      {0.0, std::nextafter(tolerance, 0.0), true},   // just below the tolerance
      {0.0, tolerance, false},                       // exactly the tolerance
      {0.0, std::nextafter(tolerance, 1.0), false},  // just above
      {1.0, 1.0 + 2e-10, false},
      {inf, inf, true},
      {-inf, -inf, true},
      {inf, -inf, false},
      {inf, 1e308, false},
      {nan, nan, true},
      {-nan, nan, true},
      {nan, 1.0, false},
      {nan, inf, false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(twinrun::resultsAgree(row.a, row.b), row.agree) << row.a << " vs " << row.b;
    EXPECT_EQ(twinrun::resultsAgree(row.b, row.a), row.agree) << row.b << " vs " << row.a;
  }
}

}  // namespace
