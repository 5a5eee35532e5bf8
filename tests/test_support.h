#pragma once
// Helpers shared by the tests: exact comparison of binary64 values, and of
// every running sum of two banks.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kernel/accumulator_bank.h"

namespace testing_support {

// The binary64 value of a decimal text (17 significant digits fix it exactly).
inline double binary64(std::string_view decimal) {
  double value = 0.0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  return value;
}

inline std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

inline std::string hexOf(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bitsOf(value)));
  return text;
}

}  // namespace testing_support

// Bitwise equality of two doubles, with both values shown in hex on failure.
#define EXPECT_SAME_BITS(expected, actual)                                        \
  EXPECT_EQ(::testing_support::hexOf(expected), ::testing_support::hexOf(actual)) \
      << "expected " << (expected) << ", got " << (actual)

namespace testing_support {

inline void expectSameSums(const kernel::AccumulatorBank& expected, const kernel::AccumulatorBank& actual) {
#define RECURRENCE_EXPECT_SAME_SUM(name) EXPECT_SAME_BITS(expected.name, actual.name) << #name;
  RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_EXPECT_SAME_SUM)
#undef RECURRENCE_EXPECT_SAME_SUM
}

}  // namespace testing_support
