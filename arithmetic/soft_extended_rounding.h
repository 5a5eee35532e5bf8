#pragma once
// The roundings that end every operation, to nearest even: roundToExtended,
// once to the extended format; roundToBinary64Precision, a held value to the
// binary64 value nearest, held in the extended format; roundAndPack, either,
// for a result given as significand and rounding bits, with the double
// rounding of extended then binary64 done in one. ComputedRange rounds the
// results their fast paths leave as the x87 does; FlaggedRange, for the
// in-range operations, reports them instead.
// Part of SoftExtended: include arithmetic/soft_extended.h.
#include <cstdint>

#include "arithmetic/soft_extended_binary64.h"
#include "arithmetic/soft_extended_value.h"

namespace arithmetic {

namespace soft_extended_detail {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

// 1 when the significand must go up by one: the rounding bits are above half,
// or exactly half with the significand odd. That is the carry out of adding
// half minus one, plus the last significand bit, to the rounding bits.
SOFT_EXTENDED_HOT uint64_t roundUpToNearestEven(uint64_t significand, uint64_t roundingBits) {
  uint64_t sum;
  return addCarries(roundingBits, (integerBit - 1) + (significand & 1), sum);
}

// Exponent outside 1..0x7ffe: overflow to infinity, or denormalise then round,
// which the x87 does with the underflow exception masked.
SOFT_EXTENDED_COLD inline Value roundAndPackOutOfRange(uint32_t sign, int32_t exponent, uint64_t significand,
                                                       uint64_t roundingBits) {
  if (exponent > 0) return infinity(sign);
  const int32_t shift = 1 - exponent;
  const Wide denormal = shiftRightJam(significand, roundingBits, shift < 128 ? static_cast<uint32_t>(shift) : 128);
  const uint64_t rounded = denormal.high + roundUpToNearestEven(denormal.high, denormal.low);
  // Rounding up into the integer bit gives the smallest normal number.
  if ((rounded >> 63) != 0) return {rounded, sign, 1};
  return {rounded, sign, nonNormal};
}

// Where an operation's result goes: extended, or on into a binary64
// variable, rounded to extended and then to binary64 (held widened).
enum class Precision { extended, binary64 };

// What the roundings do with a result their fast path does not cover: a
// result outside the normal range, of extended or (rounded to binary64) of
// binary64, or a carry out of the binary64 significand. ComputedRange rounds
// it as the x87 does, on the cold paths; FlaggedRange, for the in-range
// operations, only reports it and gives a normal value (1.0 with the sign),
// so that whatever is computed from it stays safe to compute.
struct ComputedRange {
  static constexpr bool flags = false;
  static Value extended(uint32_t sign, int32_t exponent, uint64_t significand, uint64_t roundingBits) {
    return SOFT_EXTENDED_COPIED(roundAndPackOutOfRange(sign, exponent, significand, roundingBits));
  }
  static Value twice(uint32_t sign, int32_t exponent, uint64_t significand, uint64_t roundingBits);
  static Value binary64Precision(uint64_t significand, uint32_t sign, int32_t exponent);
};

struct FlaggedRange {
  static constexpr bool flags = true;
  bool& outOfRange;
  SOFT_EXTENDED_HOT Value report(uint32_t sign) const {
    outOfRange = true;
    return {integerBit, sign, exponentBias};
  }
  SOFT_EXTENDED_HOT Value extended(uint32_t sign, int32_t, uint64_t, uint64_t) const { return report(sign); }
  SOFT_EXTENDED_HOT Value twice(uint32_t sign, int32_t, uint64_t, uint64_t) const { return report(sign); }
  SOFT_EXTENDED_HOT Value binary64Precision(uint64_t, uint32_t sign, int32_t) const { return report(sign); }
};

// Binary64 subnormals, overflow, specials and a carry out of the significand.
SOFT_EXTENDED_COLD inline Value roundToBinary64PrecisionOutOfRange(uint64_t significand, uint32_t sign,
                                                                   int32_t exponent) {
  return widenBinary64(roundToBinary64({significand, sign, exponent}));
}

// The binary64 value nearest, held in the extended format: the same as
// widening roundToBinary64(value), without taking the value apart and back.
inline Value ComputedRange::binary64Precision(uint64_t significand, uint32_t sign, int32_t exponent) {
  return SOFT_EXTENDED_COPIED(roundToBinary64PrecisionOutOfRange(significand, sign, exponent));
}

template <typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value roundToBinary64Precision(ValueIn value, Range range = {}) {
  if (isNormalBinary64(value.exponent)) [[likely]] {
    // As in roundToBinary64, a carry out of the 11 dropped bits rounds up.
    const uint64_t sum = value.significand + (0x3ff + ((value.significand >> 11) & 1));
    // A carry out of the significand moves the exponent, maybe to infinity.
    if (sum >= value.significand) [[likely]]
      return {sum & ~uint64_t{0x7ff}, value.sign, value.exponent};
  }
  return range.binary64Precision(value.significand, value.sign, value.exponent);
}

// The one rounding of every operation. The value is
// (significand + roundingBits / 2^64) * 2^(exponent - bias - 63), with the
// integer bit of significand set.
template <typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value roundToExtended(uint32_t sign, int32_t exponent, uint64_t significand, uint64_t roundingBits,
                                        Range range = {}) {
  if (static_cast<uint32_t>(exponent - 1) >= maxExponent - 1) [[unlikely]]
    return range.extended(sign, exponent, significand, roundingBits);
  uint64_t rounded;
  // A carry out of the significand doubles it: integer bit back on, exponent
  // up by one, which at the top of the range is infinity.
  if (addCarries(significand, roundUpToNearestEven(significand, roundingBits), rounded)) [[unlikely]] {
    const int32_t next = exponent + 1;
    if constexpr (Range::flags) {
      if (next == maxExponent) return range.extended(sign, next, integerBit, 0);
    }
    return {integerBit, sign, next == maxExponent ? next + nonNormal : next};
  }
  return {rounded, sign, exponent};
}

// Binary64 subnormals, overflow and carries out of the significand.
SOFT_EXTENDED_COLD inline Value roundTwiceOutOfRange(uint32_t sign, int32_t exponent, uint64_t significand,
                                                     uint64_t roundingBits) {
  return roundToBinary64Precision(roundToExtended(sign, exponent, significand, roundingBits));
}

inline Value ComputedRange::twice(uint32_t sign, int32_t exponent, uint64_t significand, uint64_t roundingBits) {
  return SOFT_EXTENDED_COPIED(roundTwiceOutOfRange(sign, exponent, significand, roundingBits));
}

// roundAndPack's two roundings where the 11 bits below binary64 precision
// are at half or one below, so that bit 11 and the extended rounding decide:
// the significand, or 0 for a carry out of it. One addition in a thousand
// needs it.
SOFT_EXTENDED_HOT uint64_t roundTwiceNearHalf(uint64_t significand, uint64_t roundingBits) {
  uint64_t sum;
  if (addCarries(significand, 0x3ff + ((significand >> 11) & 1), sum) ||
      addCarries(sum, roundUpToNearestEven(significand, roundingBits), sum))
    return 0;
  return sum & ~uint64_t{0x7ff};
}

SOFT_EXTENDED_COLD inline uint64_t roundTwiceNearHalfOutOfLine(uint64_t significand, uint64_t roundingBits) {
  return roundTwiceNearHalf(significand, roundingBits);
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value roundAndPack(uint32_t sign, int32_t exponent, uint64_t significand, uint64_t roundingBits,
                                     Range range = {}) {
  if constexpr (precision == Precision::extended) {
    return roundToExtended(sign, exponent, significand, roundingBits, range);
  } else {
    // Both roundings in one addition, for results in the normal binary64
    // range: exactly significand + half minus one + bit 11 + roundUp, the
    // extended rounding's increment, with the 11 bits below binary64
    // precision then dropped. Bit 11 taken before roundUp's carry differs
    // only when the 11 bits were all ones and roundUp cleared them, and then
    // neither choice carries into bit 11. That sum lies within one of
    // significand + half, so it drops to the same bits unless the 11 bits of
    // significand + half are all zeros or all ones (the 11 bits of
    // significand at half or one below): only there are bit 11 and roundUp
    // needed. A carry out of significand + half needs the 53 bits all ones,
    // bit 11 among them, so the exact sum carries as well.
    if (isNormalBinary64(exponent)) [[likely]] {
      if constexpr (!Range::flags) {
        // The full operations keep the form of one test on significand +
        // half minus one + bit 11, with roundUp only where its 11 bits are
        // all ones: the form above, here too, made the limits case 2% slower.
        uint64_t sum;
        if (!addCarries(significand, 0x3ff + ((significand >> 11) & 1), sum)) [[likely]] {
          if ((sum & 0x7ff) != 0x7ff) [[likely]]
            return {sum & ~uint64_t{0x7ff}, sign, exponent};
          if (!addCarries(sum, roundUpToNearestEven(significand, roundingBits), sum))
            return {sum & ~uint64_t{0x7ff}, sign, exponent};
        }
        return range.twice(sign, exponent, significand, roundingBits);
      }
      uint64_t halfUp;
      if (!addCarries(significand, 0x400, halfUp)) [[likely]] {
        if (((halfUp + 1) & 0x7fe) != 0) [[likely]]
          return {halfUp & ~uint64_t{0x7ff}, sign, exponent};
#if defined(__clang__)
        // Out of line, clang-19's step ran 4% slower, Clang 14's no faster.
        const uint64_t rounded = roundTwiceNearHalf(significand, roundingBits);
#else
        // Inline, GCC 12's step ran 7% slower (though shorter by 54
        // instructions), its limits case 12% slower.
        const uint64_t rounded = roundTwiceNearHalfOutOfLine(significand, roundingBits);
#endif
        if (rounded != 0) return {rounded, sign, exponent};
      }
    }
    return range.twice(sign, exponent, significand, roundingBits);
  }
}

// Rounds an extended result on as precision asks, for the paths that do not
// round it themselves.
template <Precision precision>
SOFT_EXTENDED_HOT Value finish(ValueIn value) {
  if constexpr (precision == Precision::extended) {
    return value;
  } else {
    return roundToBinary64Precision(value);
  }
}

inline Value pack(Value finite) { return roundToExtended(finite.sign, finite.exponent, finite.significand, 0); }

}  // namespace soft_extended_detail

}  // namespace arithmetic
