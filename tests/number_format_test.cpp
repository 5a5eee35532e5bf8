#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "formats/number_format.h"

namespace {

using formats::formatCount;
using formats::formatReal;

TEST(FormatReal, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } table[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333"},
      {2.0 / 3.0, "0.666667"},
      {3.14159265, "3.14159"},
      {123456, "123456"},
      {999999.4, "999999"},
      {999999.5, "1e+06"},
      {1234567, "1.23457e+06"},
      {1234565, "1.23456e+06"},       // an exact tie goes to the even digit
      {0.0009765625, "0.000976562"},  // 2^-10, also an exact tie
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-0.001234, "-0.001234"},
      {1e-10, "1e-10"},
      {1e100, "1e+100"},
      {1.5e-300, "1.5e-300"},
      {9007199254740992.0, "9.0072e+15"},
      {std::numeric_limits<double>::max(), "1.79769e+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
      {-1e-5, "-1e-05"},
      {100, "100"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::bit_cast<double>(std::uint64_t{0x7ff8000000000000}), "nan"},
      {std::bit_cast<double>(std::uint64_t{0xfff8000000000000}), "-nan"},
      {std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}), "nan"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(formatReal(row.value), row.text) << std::hexfloat << row.value;
  }
}

// Finite non-zero values must match printf's "%g", which the C library
// rounds from the exact binary value.
TEST(FormatReal, MatchesPrintfOnRandomBits) {
  std::mt19937_64 generator(20261222);
  char expected[64];
  for (int i = 0; i < 200000; ++i) {
    const double value = std::bit_cast<double>(generator());
    if (!std::isfinite(value) || value == 0.0) {
      continue;
    }
    std::snprintf(expected, sizeof expected, "%g", value);
    ASSERT_EQ(formatReal(value), expected) << std::hexfloat << value;
  }
  // Values with few digits sit on the ties and carries that matter.
  for (int i = 0; i < 200000; ++i) {
    const double value =
        static_cast<double>(generator() % 20000000) / std::pow(10.0, static_cast<int>(generator() % 12));
    std::snprintf(expected, sizeof expected, "%g", value);
    ASSERT_EQ(formatReal(value), expected) << std::hexfloat << value;
  }
}

TEST(FormatCount, Table) {
  EXPECT_EQ(formatCount(0), "0");
  EXPECT_EQ(formatCount(-7), "-7");
  EXPECT_EQ(formatCount(100), "100");
  EXPECT_EQ(formatCount(std::numeric_limits<std::int32_t>::max()), "2147483647");
  EXPECT_EQ(formatCount(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

}  // namespace
