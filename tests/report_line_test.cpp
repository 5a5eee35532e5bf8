#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "formats/report_line.h"

namespace {

// The longest lines there are: each number at its widest.
TEST(ReportLine, LongestLines) {
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(formats::caseHeaderLine(lowest, lowest).text(), " Test   -2147483648 n = -2147483648 end \r\n");
  EXPECT_EQ(formats::caseHeaderLine(0, 3).text(), " Test   0 n = 3 end \r\n");
  const double widest = -1.234567e-300;
  EXPECT_EQ(formats::resultsLine({widest, widest, widest, widest}).text(),
            " x -1.23457e-300 y -1.23457e-300 z -1.23457e-300 u -1.23457e-300\r\n");
  EXPECT_EQ(formats::resultsLine({-0.0, INFINITY, std::copysign(NAN, -1.0), 1e-5}).text(),
            " x 0 y inf z -nan u 1e-05\r\n");
}

}  // namespace
