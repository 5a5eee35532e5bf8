#pragma once
// The raw encoding of one value of the 64-bit-significand extended format
// (the x87 80-bit layout): sign and 15-bit biased exponent in one 16-bit
// word, and the 64-bit significand with its explicit integer bit.
#include <cstdint>

namespace arithmetic {

struct ExtendedBits {
  std::uint16_t signExponent = 0;
  std::uint64_t significand = 0;

  friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

}  // namespace arithmetic
