#pragma once
// The conversions between binary64 and the held value: widenBinary64 (exact),
// widenNormalBinary64 (a normal binary64 number, untested), and
// roundToBinary64, one rounding to nearest even as the x87's store of a double
// makes it, a NaN keeping its sign and the top 52 bits of its fraction.
// Part of SoftExtended: include arithmetic/soft_extended.h.
#include <bit>
#include <cstdint>

#include "arithmetic/extended_bits.h"
#include "arithmetic/soft_extended_value.h"

namespace arithmetic {

namespace soft_extended_detail {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

SOFT_EXTENDED_COLD inline Value widenSpecialBinary64(uint32_t sign, uint32_t exponent, uint64_t fraction) {
  if (exponent != 0) {
    // Infinity, or a NaN: the x87 sets the quiet bit and moves the fraction up.
    if (fraction == 0) return infinity(sign);
    return {integerBit | quietBit | (fraction << 11), sign, maxExponent + nonNormal};
  }
  if (fraction == 0) return zero(sign);
  // A binary64 subnormal fraction * 2^-1074 becomes a normal extended value.
  const int leadingZeros = std::countl_zero(fraction);
  return {fraction << leadingZeros, sign, exponentBias + 63 - 1074 - leadingZeros};
}

SOFT_EXTENDED_HOT Value widenBinary64(double value) {
  const auto encoded = std::bit_cast<uint64_t>(value);
  const auto sign = static_cast<uint32_t>(encoded >> 32) & signMask;
  const auto exponent = static_cast<uint32_t>(encoded >> 52) & 0x7ff;
  // The shift by 11 drops sign and exponent and leaves the fraction under
  // the integer bit.
  if (exponent - 1 < 0x7fe) [[likely]]
    return {integerBit | (encoded << 11), sign, static_cast<int32_t>(exponent) + exponentBias - 1023};
  if ((encoded << 1) == 0) return zero(sign);  // zeros are frequent
  return SOFT_EXTENDED_COPIED(widenSpecialBinary64(sign, exponent, encoded & ((uint64_t{1} << 52) - 1)));
}

// A binary64 value known to be normal, widened without a test.
SOFT_EXTENDED_HOT Value widenNormalBinary64(double value) {
  const auto encoded = std::bit_cast<uint64_t>(value);
  return {integerBit | (encoded << 11), static_cast<uint32_t>(encoded >> 32) & signMask,
          static_cast<int32_t>((encoded >> 52) & 0x7ff) + exponentBias - 1023};
}

// Rounds significand * 2^-shift to an integer, nearest even; shift >= 1.
inline uint64_t shiftRightRoundEven(uint64_t significand, uint32_t shift) {
  if (shift > 64) return 0;  // below half of the smallest step
  const uint64_t half = uint64_t{1} << (shift - 1);
  const uint64_t dropped = significand & ((half << 1) - 1);
  const uint64_t kept = (significand >> (shift - 1)) >> 1;
  return kept + ((dropped > half) | ((dropped == half) & kept));
}

SOFT_EXTENDED_COLD inline double narrowSpecialToBinary64(ExtendedBits encoded) {
  const uint64_t sign = static_cast<uint64_t>(signOf(encoded)) << 48;
  const uint64_t binary64Infinity = uint64_t{0x7ff} << 52;
  switch (categorize(encoded)) {
    case Category::invalid:
      return std::bit_cast<double>(uint64_t{0xfff8} << 48);
    case Category::nan:
      return std::bit_cast<double>(sign | binary64Infinity | (uint64_t{1} << 51) |
                                   ((encoded.significand >> 11) & ((uint64_t{1} << 52) - 1)));
    case Category::infinity:
      return std::bit_cast<double>(sign | binary64Infinity);
    case Category::zero:
      return std::bit_cast<double>(sign);
    case Category::finite:
      break;
  }
  const Value value = unpackFinite(encoded);
  const int32_t binary64Exponent = value.exponent - exponentBias + 1023;
  if (binary64Exponent >= 0x7ff) return std::bit_cast<double>(sign | binary64Infinity);
  if (binary64Exponent >= 1) {
    // The carry of a round-up runs into the exponent, up to infinity.
    return std::bit_cast<double>(sign + (static_cast<uint64_t>(binary64Exponent - 1) << 52) +
                                 shiftRightRoundEven(value.significand, 11));
  }
  // A binary64 subnormal, rounded once at its own precision; rounding up to
  // 2^52 gives the smallest normal encoding.
  const int32_t shift = 12 - binary64Exponent;
  return std::bit_cast<double>(sign |
                               shiftRightRoundEven(value.significand, shift < 66 ? static_cast<uint32_t>(shift) : 66));
}

SOFT_EXTENDED_HOT double roundToBinary64(ValueIn value) {
  if (isNormalBinary64(value.exponent)) [[likely]] {
    const uint64_t kept = value.significand >> 11;
    // The carry out of the 11 dropped bits plus half minus one plus the last
    // kept bit: above half, or half with kept odd.
    const uint64_t roundUp = ((value.significand & 0x7ff) + 0x3ff + (kept & 1)) >> 11;
    return std::bit_cast<double>(
        (static_cast<uint64_t>(value.sign) << 32) |
        ((static_cast<uint64_t>(binary64ExponentLess1(value.exponent)) << 52) + kept + roundUp));
  }
  return narrowSpecialToBinary64(encode(value));
}

// A value known to be a normal binary64 number (rounded to binary64 in
// range): its encoding as it stands, no rounding, no test.
SOFT_EXTENDED_HOT double packNormalBinary64(ValueIn value) {
  return std::bit_cast<double>(
      (static_cast<uint64_t>(value.sign) << 32) |
      ((static_cast<uint64_t>(binary64ExponentLess1(value.exponent)) << 52) + (value.significand >> 11)));
}

}  // namespace soft_extended_detail

}  // namespace arithmetic
