#pragma once
// Helpers shared by the tests: exact comparison of binary64 values, shown in
// hex and in decimal with their distance in ulps, and of every running sum
// of two banks.

#include <bit>
#include <charconv>
#include <cmath>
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

// 17 significant digits: the decimal reads back to the same bits.
inline std::string decimalOf(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A value as a failure shows it: 0x40611a59a71bc758 (139.51...).
inline std::string shownValue(double value) { return hexOf(value) + " (" + decimalOf(value) + ")"; }

// How many steps from one binary64 value to the next lead from a to b, both
// finite (+0 and -0 are 0 apart).
inline std::uint64_t ulpsBetween(double a, double b) {
  // Sign and magnitude made a signed integer, ordered as the values are.
  const auto key = [](double value) {
    const std::uint64_t bits = bitsOf(value);
    const auto magnitude = static_cast<std::int64_t>(bits & ~(std::uint64_t{1} << 63));
    return bits >> 63 ? -magnitude : magnitude;
  };
  const std::int64_t from = key(a), to = key(b);
  // In unsigned arithmetic: the distance can exceed the signed range.
  return to >= from ? static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from)
                    : static_cast<std::uint64_t>(from) - static_cast<std::uint64_t>(to);
}

// Two values that differ, each after its label, and how many ulps apart
// when both are finite (a factor of two is some 2^52 ulps).
inline std::string twoValues(std::string_view firstLabel, double first, std::string_view secondLabel, double second) {
  std::string text;
  text.append(firstLabel).append(" ").append(shownValue(first)).append(", ");
  text.append(secondLabel).append(" ").append(shownValue(second));
  if (std::isfinite(first) && std::isfinite(second) && bitsOf(first) != bitsOf(second)) {
    const std::uint64_t ulps = ulpsBetween(first, second);
    text.append(ulps == 0 ? ", zeros of opposite signs"
                          : ", " + std::to_string(ulps) + (ulps == 1 ? " ulp" : " ulps") + " apart");
  }
  return text;
}

}  // namespace testing_support

// Bitwise equality of two doubles, both shown in hex and decimal on failure.
#define EXPECT_SAME_BITS(expected, actual)                                        \
  EXPECT_EQ(::testing_support::hexOf(expected), ::testing_support::hexOf(actual)) \
      << ::testing_support::twoValues("expected", (expected), "got", (actual))

namespace testing_support {

inline void expectSameSums(const kernel::AccumulatorBank& expected, const kernel::AccumulatorBank& actual) {
#define RECURRENCE_EXPECT_SAME_SUM(name) EXPECT_SAME_BITS(expected.name, actual.name) << #name;
  RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_EXPECT_SAME_SUM)
#undef RECURRENCE_EXPECT_SAME_SUM
}

}  // namespace testing_support
