#include <cfenv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "process/floating_point_environment.h"
#include "twinrun/verdict.h"

namespace {

// In the environment twinrun computes in, restored afterwards for the other
// tests of this process.
TEST(Verdict, ToleranceAndNonFiniteValues) {
  std::fenv_t before;
  std::fegetenv(&before);
  process::establishFloatingPointEnvironment();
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
      // The binary64 difference is exactly the tolerance (the exact one is
      // below it by 0.4375 of its last place), so these disagree; where the
      // x87 computes binary64 values, the difference taken in its registers
      // agreed, and one rounded first to 64 bits lands on the midpoint
      // between the tolerance and its predecessor (0x1.0008p-87 is half a
      // last place and 2^-13 of it), which ties to the even predecessor.
      {std::nextafter(tolerance, 0.0), -0x1.2p-87, false},
      {std::nextafter(tolerance, 0.0), -0x1.0008p-87, false},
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
  std::fesetenv(&before);
}

}  // namespace
