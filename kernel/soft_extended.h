#pragma once
// SoftExtended: the extended format (64-bit significand with explicit integer
// bit, 15-bit exponent, bias 16383) in integer arithmetic, bit for bit equal to
// x87 long double at 64-bit precision, rounding to nearest. It keeps the
// contract of HardwareExtended and follows the x87 wherever IEEE 754 leaves a
// choice:
//   - a NaN operand comes back quietened; of two NaNs the one with the larger
//     significand wins, on equal significands the positive one;
//   - invalid operations give the default NaN (sign set, 0xC000000000000000);
//     toBinary64 keeps a NaN's sign and the top 52 bits of its fraction;
//   - results below the normal range are rounded once, at the precision left;
//   - fromBits keeps any encoding as given. Encodings the x87 refuses
//     (integer bit clear with a nonzero exponent: unnormals, pseudo-infinities,
//     pseudo-NaNs) are invalid operands: arithmetic and toBinary64 give the
//     default NaN and comparisons are false. Pseudo-denormals (exponent 0,
//     integer bit set) are read as the value they encode.
// No long double, no floating-point arithmetic, no global state.
#include <bit>
#include <cstdint>

#include "kernel/extended_bits.h"

// RECURRENCE_SOFT_EXTENDED_PORTABLE forces the portable 128-bit helpers, so
// that the path taken by compilers without them is tested here too.
#if !defined(RECURRENCE_SOFT_EXTENDED_PORTABLE) && defined(__SIZEOF_INT128__)
#define SOFT_EXTENDED_HAS_INT128 1
#else
#define SOFT_EXTENDED_HAS_INT128 0
#endif
#if !defined(RECURRENCE_SOFT_EXTENDED_PORTABLE) && defined(_MSC_VER) && !defined(__clang__) && defined(_M_X64)
#define SOFT_EXTENDED_MSVC_X64 1
#include <intrin.h>
#else
#define SOFT_EXTENDED_MSVC_X64 0
#endif

// The fast paths are inlined whole; the rare cases are kept out of line so
// that the inlined code stays small.
#if defined(__GNUC__) || defined(__clang__)
#define SOFT_EXTENDED_HOT inline __attribute__((always_inline))
#define SOFT_EXTENDED_COLD __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define SOFT_EXTENDED_HOT __forceinline
#define SOFT_EXTENDED_COLD __declspec(noinline)
#else
#define SOFT_EXTENDED_HOT inline
#define SOFT_EXTENDED_COLD
#endif

namespace kernel {

namespace soft_extended_detail {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

#if SOFT_EXTENDED_HAS_INT128
__extension__ typedef unsigned __int128 Uint128;
#endif

constexpr int32_t exponentBias = 16383;
constexpr uint32_t signBit = 0x8000;
constexpr uint32_t maxExponent = 0x7fff;  // infinities and NaNs
constexpr uint64_t integerBit = uint64_t{1} << 63;
constexpr uint64_t quietBit = uint64_t{1} << 62;
constexpr ExtendedBits defaultNaN{0xffff, integerBit | quietBit};

// A 128-bit significand: high holds the integer bit and the 63 fraction bits
// that are kept, low everything below, which decides the rounding.
struct Wide {
  uint64_t high;
  uint64_t low;
};

// A finite nonzero operand: sign is 0 or signBit, the significand has its
// integer bit set and the exponent is biased (below 1 for denormals).
struct Unpacked {
  uint32_t sign;
  int32_t exponent;
  uint64_t significand;
};

enum class Category { zero, finite, infinity, nan, invalid };

// For a nonzero value; std::countl_zero would add a test for zero.
SOFT_EXTENDED_HOT int leadingZeros(uint64_t nonzero) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_clzll(nonzero);
#else
  return std::countl_zero(nonzero);
#endif
}

SOFT_EXTENDED_HOT Wide multiplyWide(uint64_t a, uint64_t b) {
#if SOFT_EXTENDED_HAS_INT128
  const Uint128 product = static_cast<Uint128>(a) * b;
  return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#elif SOFT_EXTENDED_MSVC_X64
  uint64_t high;
  const uint64_t low = _umul128(a, b, &high);
  return {high, low};
#else
  const uint64_t mask = 0xffffffff;
  const uint64_t lowLow = (a & mask) * (b & mask);
  const uint64_t lowHigh = (a & mask) * (b >> 32);
  const uint64_t highLow = (a >> 32) * (b & mask);
  const uint64_t highHigh = (a >> 32) * (b >> 32);
  const uint64_t middle = (lowLow >> 32) + (lowHigh & mask) + (highLow & mask);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & mask)};
#endif
}

// (high:low) / divisor for a divisor with its top bit set and high < divisor,
// so the quotient fits in 64 bits.
SOFT_EXTENDED_HOT uint64_t divideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
#if SOFT_EXTENDED_HAS_INT128 && defined(__x86_64__)
  // One divq; the generic 128-bit division is a library call.
  uint64_t quotient;
  __asm__("divq %[divisor]" : "=a"(quotient), "=d"(remainder) : [divisor] "r"(divisor), "a"(low), "d"(high));
  return quotient;
#elif SOFT_EXTENDED_HAS_INT128
  const Uint128 dividend = (static_cast<Uint128>(high) << 64) | low;
  const uint64_t quotient = static_cast<uint64_t>(dividend / divisor);
  remainder = low - quotient * divisor;
  return quotient;
#elif SOFT_EXTENDED_MSVC_X64
  return _udiv128(high, low, divisor, &remainder);
#else
  // Two steps of schoolbook division in base 2^32; each estimated digit is at
  // most two too large because the divisor is normalised. Partial remainders
  // are exact modulo 2^64 since their true values are below the divisor.
  const uint64_t base = uint64_t{1} << 32;
  const uint64_t divisorHigh = divisor >> 32;
  const uint64_t divisorLow = divisor & (base - 1);
  uint64_t partial = high;
  uint64_t quotient = 0;
  const uint64_t lowDigits[2] = {low >> 32, low & (base - 1)};
  for (const uint64_t nextDigit : lowDigits) {
    uint64_t digit = partial / divisorHigh;
    uint64_t digitRemainder = partial - digit * divisorHigh;
    while (digit >= base || digit * divisorLow > ((digitRemainder << 32) | nextDigit)) {
      --digit;
      digitRemainder += divisorHigh;
      if (digitRemainder >= base) break;
    }
    partial = ((partial << 32) | nextDigit) - digit * divisor;
    quotient = (quotient << 32) | digit;
  }
  remainder = partial;
  return quotient;
#endif
}

// Shifts high:low right, folding every bit shifted out into the lowest bit so
// that rounding still sees whether the dropped part was zero.
inline Wide shiftRightJam(uint64_t high, uint64_t low, uint32_t count) {
  // (x << 1) << (63 - count) is x << (64 - count) without the undefined shift
  // by 64 when count is 0.
  if (count < 64) {
    const uint64_t lost = (low << 1) << (63 - count);
    return {high >> count, ((high << 1) << (63 - count)) | (low >> count) | (lost != 0)};
  }
  if (count < 128) {
    const uint64_t lost = ((high << 1) << (127 - count)) | low;
    return {0, (high >> (count - 64)) | (lost != 0)};
  }
  return {0, (high | low) != 0};
}

// 1 when the significand must go up by one: the rounding bits are above half,
// or exactly half with the significand odd. That is the carry out of adding
// half minus one, plus the last significand bit, to the rounding bits.
SOFT_EXTENDED_HOT uint64_t roundUpToNearestEven(uint64_t significand, uint64_t roundingBits) {
  const uint64_t sum = roundingBits + ((integerBit - 1) + (significand & 1));
  return sum < roundingBits;
}

// Exponent outside 1..0x7ffe: overflow to infinity, or denormalise then round,
// which the x87 does with the underflow exception masked.
SOFT_EXTENDED_COLD inline ExtendedBits roundAndPackOutOfRange(uint32_t sign, int32_t exponent, uint64_t significand,
                                                              uint64_t roundingBits) {
  if (exponent > 0) return {static_cast<std::uint16_t>(sign | maxExponent), integerBit};
  const int32_t shift = 1 - exponent;
  const Wide denormal = shiftRightJam(significand, roundingBits, shift < 128 ? static_cast<uint32_t>(shift) : 128);
  const uint64_t rounded = denormal.high + roundUpToNearestEven(denormal.high, denormal.low);
  // Rounding up into the integer bit gives the smallest normal number.
  return {static_cast<std::uint16_t>(sign | (rounded >> 63)), rounded};
}

// The one rounding of every operation. The value is
// (significand + roundingBits / 2^64) * 2^(exponent - bias - 63), with the
// integer bit of significand set.
SOFT_EXTENDED_HOT ExtendedBits roundAndPack(uint32_t sign, int32_t exponent, uint64_t significand,
                                            uint64_t roundingBits) {
  if (static_cast<uint32_t>(exponent - 1) >= maxExponent - 1) [[unlikely]]
    return roundAndPackOutOfRange(sign, exponent, significand, roundingBits);
  const uint64_t rounded = significand + roundUpToNearestEven(significand, roundingBits);
  // A carry out of the significand doubles it: integer bit back on, exponent
  // up by one, which at the top of the range is exactly the infinity encoding.
  if (rounded < significand) [[unlikely]]
    return {static_cast<std::uint16_t>(sign | static_cast<uint32_t>(exponent + 1)), integerBit};
  return {static_cast<std::uint16_t>(sign | static_cast<uint32_t>(exponent)), rounded};
}

SOFT_EXTENDED_HOT uint32_t exponentOf(ExtendedBits encoded) { return encoded.signExponent & maxExponent; }
SOFT_EXTENDED_HOT uint32_t signOf(ExtendedBits encoded) { return encoded.signExponent & signBit; }

// Normal exponent and integer bit set: the operands of the fast paths.
SOFT_EXTENDED_HOT uint64_t isNormal(ExtendedBits encoded) {
  return static_cast<uint64_t>(static_cast<uint32_t>(exponentOf(encoded) - 1) < maxExponent - 1) &
         (encoded.significand >> 63);
}

SOFT_EXTENDED_HOT bool isZero(ExtendedBits encoded) { return (exponentOf(encoded) | encoded.significand) == 0; }

inline Category categorize(ExtendedBits encoded) {
  const uint32_t exponent = exponentOf(encoded);
  const bool integerBitSet = (encoded.significand >> 63) != 0;
  if (exponent == 0) return encoded.significand == 0 ? Category::zero : Category::finite;
  if (!integerBitSet) return Category::invalid;
  if (exponent < maxExponent) return Category::finite;
  return encoded.significand == integerBit ? Category::infinity : Category::nan;
}

SOFT_EXTENDED_HOT Unpacked unpackNormal(ExtendedBits encoded, uint32_t signFlip = 0) {
  return {signOf(encoded) ^ signFlip, static_cast<int32_t>(exponentOf(encoded)), encoded.significand};
}

// Any finite nonzero operand, denormals normalised. A pseudo-denormal reads as
// exponent 1, which is the value the x87 gives it.
inline Unpacked unpackFinite(ExtendedBits encoded, uint32_t signFlip = 0) {
  const uint32_t exponent = exponentOf(encoded);
  if (exponent != 0) return unpackNormal(encoded, signFlip);
  const int leadingZeros = std::countl_zero(encoded.significand);
  return {signOf(encoded) ^ signFlip, 1 - leadingZeros, encoded.significand << leadingZeros};
}

inline ExtendedBits pack(Unpacked value) { return roundAndPack(value.sign, value.exponent, value.significand, 0); }
inline ExtendedBits infinity(uint32_t sign) { return {static_cast<std::uint16_t>(sign | maxExponent), integerBit}; }
inline ExtendedBits zero(uint32_t sign) { return {static_cast<std::uint16_t>(sign), 0}; }

// The x87 rule: the larger significand, which also puts a quiet NaN before a
// signalling one; on a tie the positive NaN.
SOFT_EXTENDED_COLD inline ExtendedBits propagateNaN(ExtendedBits a, ExtendedBits b) {
  ExtendedBits chosen;
  if (categorize(b) != Category::nan) {
    chosen = a;
  } else if (categorize(a) != Category::nan) {
    chosen = b;
  } else if (a.significand != b.significand) {
    chosen = a.significand > b.significand ? a : b;
  } else {
    chosen = signOf(a) != 0 ? b : a;
  }
  chosen.significand |= quietBit;
  return chosen;
}

// The smaller operand's significand arrives aligned to the larger's exponent
// and split at its last bit into alignedHigh and alignedLow.
SOFT_EXTENDED_HOT ExtendedBits addAligned(Unpacked larger, uint64_t alignedHigh, uint64_t alignedLow) {
  const uint64_t sum = larger.significand + alignedHigh;
  const uint64_t carry = sum < larger.significand;
  // On a carry, shift the 65-bit sum right by one; alignedLow's lowest bit
  // is clear or a sticky bit, and stays either way.
  const uint64_t significand = carry ? integerBit | (sum >> 1) : sum;
  const uint64_t roundingBits = carry ? (sum << 63) | (alignedLow >> 1) | (alignedLow & 1) : alignedLow;
  return roundAndPack(larger.sign, larger.exponent + static_cast<int32_t>(carry), significand, roundingBits);
}

// Cancellation of the whole high word: only an exponent difference of 0 or 1
// gets there, and then the difference is exact.
SOFT_EXTENDED_COLD inline ExtendedBits packCancelled(uint32_t sign, int32_t exponent, uint64_t low) {
  // An exact zero difference is +0 when rounding to nearest.
  if (low == 0) return zero(0);
  return roundAndPack(sign, exponent - 64 - leadingZeros(low), low << leadingZeros(low), 0);
}

SOFT_EXTENDED_HOT ExtendedBits subtractAligned(Unpacked larger, uint32_t smallerSign, uint64_t alignedHigh,
                                               uint64_t alignedLow) {
  uint64_t low = 0 - alignedLow;
  uint64_t high = larger.significand - alignedHigh - (alignedLow != 0);
  uint32_t sign = larger.sign;
  // Ordered by exponent only: with equal exponents the second significand
  // may be the larger, and the difference (exact, low is 0) changes sign.
  if (larger.significand < alignedHigh) {
    high = 0 - high;
    sign = smallerSign;
  }
  if (high == 0) [[unlikely]]
    return packCancelled(sign, larger.exponent, low);
  // Beyond an exponent difference of 1 at most one bit cancels; below it the
  // shifted-in low bits are exact.
  const int shift = leadingZeros(high);
  high = (high << shift) | ((low >> 1) >> (63 - shift));
  low <<= shift;
  return roundAndPack(sign, larger.exponent - shift, high, low);
}

// Exponents 64 or more apart: the smaller operand only decides the rounding.
SOFT_EXTENDED_COLD inline ExtendedBits addFarApart(Unpacked larger, Unpacked smaller) {
  const Wide aligned = shiftRightJam(smaller.significand, 0, static_cast<uint32_t>(larger.exponent - smaller.exponent));
  if (larger.sign == smaller.sign) return addAligned(larger, aligned.high, aligned.low);
  return subtractAligned(larger, smaller.sign, aligned.high, aligned.low);
}

SOFT_EXTENDED_HOT ExtendedBits addFinite(Unpacked a, Unpacked b) {
  // Field by field, so that the choice compiles to conditional moves rather
  // than a branch on data.
  const bool aFirst = a.exponent >= b.exponent;
  const Unpacked larger = {aFirst ? a.sign : b.sign, aFirst ? a.exponent : b.exponent,
                           aFirst ? a.significand : b.significand};
  const Unpacked smaller = {aFirst ? b.sign : a.sign, aFirst ? b.exponent : a.exponent,
                            aFirst ? b.significand : a.significand};
  const auto distance = static_cast<uint32_t>(larger.exponent - smaller.exponent);
  if (distance >= 64) [[unlikely]]
    return addFarApart(larger, smaller);
  // (x << 1) << (63 - distance) is x << (64 - distance), also for distance 0.
  const uint64_t alignedHigh = smaller.significand >> distance;
  const uint64_t alignedLow = (smaller.significand << 1) << (63 - distance);
  if (larger.sign == smaller.sign) return addAligned(larger, alignedHigh, alignedLow);
  return subtractAligned(larger, smaller.sign, alignedHigh, alignedLow);
}

SOFT_EXTENDED_COLD inline ExtendedBits addSpecial(ExtendedBits a, ExtendedBits b, uint32_t negateB) {
  const Category categoryA = categorize(a);
  const Category categoryB = categorize(b);
  // An operand the x87 refuses is invalid even next to a NaN.
  if (categoryA == Category::invalid || categoryB == Category::invalid) return defaultNaN;
  if (categoryA == Category::nan || categoryB == Category::nan) return propagateNaN(a, b);
  const uint32_t signA = signOf(a);
  const uint32_t signB = signOf(b) ^ negateB;
  if (categoryA == Category::infinity) {
    if (categoryB == Category::infinity && signA != signB) return defaultNaN;
    return infinity(signA);
  }
  if (categoryB == Category::infinity) return infinity(signB);
  if (categoryA == Category::zero)
    return categoryB == Category::zero ? zero(signA & signB) : pack(unpackFinite(b, negateB));
  if (categoryB == Category::zero) return pack(unpackFinite(a));
  return addFinite(unpackFinite(a), unpackFinite(b, negateB));
}

SOFT_EXTENDED_HOT ExtendedBits add(ExtendedBits a, ExtendedBits b, uint32_t negateB) {
  if ((isNormal(a) & isNormal(b)) != 0) [[likely]]
    return addFinite(unpackNormal(a), unpackNormal(b, negateB));
  // Adding a zero to a normal number is exact and frequent enough (sums
  // started at 0) to skip the general special-case code.
  if (isZero(b) && isNormal(a) != 0) return a;
  if (isZero(a) && isNormal(b) != 0) return {static_cast<std::uint16_t>(b.signExponent ^ negateB), b.significand};
  return addSpecial(a, b, negateB);
}

SOFT_EXTENDED_HOT ExtendedBits multiplyFinite(Unpacked a, Unpacked b) {
  const Wide product = multiplyWide(a.significand, b.significand);
  // The product of two significands in [1, 2) lies in [1, 4): shift left by
  // one when it is below 2.
  const bool belowTwo = (product.high >> 63) == 0;
  const uint64_t high = belowTwo ? (product.high << 1) | (product.low >> 63) : product.high;
  const uint64_t low = belowTwo ? product.low << 1 : product.low;
  return roundAndPack(a.sign ^ b.sign, a.exponent + b.exponent - exponentBias + 1 - static_cast<int32_t>(belowTwo),
                      high, low);
}

SOFT_EXTENDED_COLD inline ExtendedBits multiplySpecial(ExtendedBits a, ExtendedBits b) {
  const Category categoryA = categorize(a);
  const Category categoryB = categorize(b);
  if (categoryA == Category::invalid || categoryB == Category::invalid) return defaultNaN;
  if (categoryA == Category::nan || categoryB == Category::nan) return propagateNaN(a, b);
  const uint32_t sign = signOf(a) ^ signOf(b);
  if (categoryA == Category::infinity || categoryB == Category::infinity) {
    if (categoryA == Category::zero || categoryB == Category::zero) return defaultNaN;
    return infinity(sign);
  }
  if (categoryA == Category::zero || categoryB == Category::zero) return zero(sign);
  return multiplyFinite(unpackFinite(a), unpackFinite(b));
}

SOFT_EXTENDED_HOT ExtendedBits multiply(ExtendedBits a, ExtendedBits b) {
  if ((isNormal(a) & isNormal(b)) != 0) [[likely]]
    return multiplyFinite(unpackNormal(a), unpackNormal(b));
  return multiplySpecial(a, b);
}

SOFT_EXTENDED_HOT ExtendedBits divideFinite(Unpacked a, Unpacked b) {
  // Halve the dividend when its significand is not below the divisor's, so
  // the quotient has exactly 64 bits and one division gives all of them.
  const uint64_t dividend = a.significand;
  const uint64_t divisor = b.significand;
  const uint64_t halve = dividend >= divisor;
  uint64_t remainder;
  const uint64_t quotient = divideWide(dividend >> halve, (dividend & halve) << 63, divisor, remainder);
  // The remainder against half the divisor tells below, at or above half an
  // ulp; comparing with divisor - remainder avoids overflowing 2 * remainder.
  const uint64_t rest = divisor - remainder;
  const uint64_t roundingBits =
      (static_cast<uint64_t>(remainder >= rest) << 63) | static_cast<uint64_t>((remainder != 0) & (remainder != rest));
  return roundAndPack(a.sign ^ b.sign, a.exponent - b.exponent + exponentBias - 1 + static_cast<int32_t>(halve),
                      quotient, roundingBits);
}

SOFT_EXTENDED_COLD inline ExtendedBits divideSpecial(ExtendedBits a, ExtendedBits b) {
  const Category categoryA = categorize(a);
  const Category categoryB = categorize(b);
  if (categoryA == Category::invalid || categoryB == Category::invalid) return defaultNaN;
  if (categoryA == Category::nan || categoryB == Category::nan) return propagateNaN(a, b);
  const uint32_t sign = signOf(a) ^ signOf(b);
  if (categoryA == Category::infinity) return categoryB == Category::infinity ? defaultNaN : infinity(sign);
  if (categoryB == Category::infinity) return zero(sign);
  if (categoryB == Category::zero) return categoryA == Category::zero ? defaultNaN : infinity(sign);
  if (categoryA == Category::zero) return zero(sign);
  return divideFinite(unpackFinite(a), unpackFinite(b));
}

SOFT_EXTENDED_HOT ExtendedBits divide(ExtendedBits a, ExtendedBits b) {
  if ((isNormal(a) & isNormal(b)) != 0) [[likely]]
    return divideFinite(unpackNormal(a), unpackNormal(b));
  return divideSpecial(a, b);
}

SOFT_EXTENDED_HOT bool isUnordered(ExtendedBits encoded) {
  const uint32_t exponent = exponentOf(encoded);
  const bool nan = exponent == maxExponent && encoded.significand != integerBit;
  const bool refused = exponent != 0 && (encoded.significand >> 63) == 0;
  return nan | refused;
}

// A pseudo-denormal has the value of the same significand at exponent 1.
SOFT_EXTENDED_HOT uint32_t valueExponentOf(ExtendedBits encoded) {
  const uint32_t exponent = exponentOf(encoded);
  return exponent | static_cast<uint32_t>(exponent == 0 && (encoded.significand >> 63) != 0);
}

// Orders the magnitudes of ordered operands.
SOFT_EXTENDED_HOT bool magnitudeLess(ExtendedBits a, ExtendedBits b) {
  const uint32_t exponentA = valueExponentOf(a);
  const uint32_t exponentB = valueExponentOf(b);
  return exponentA < exponentB || (exponentA == exponentB && a.significand < b.significand);
}

SOFT_EXTENDED_HOT bool less(ExtendedBits a, ExtendedBits b) {
  if (isUnordered(a) || isUnordered(b)) return false;
  // Among ordered values only zeros have a zero significand.
  if ((a.significand | b.significand) == 0) return false;
  if (signOf(a) != signOf(b)) return signOf(a) != 0;
  return signOf(a) != 0 ? magnitudeLess(b, a) : magnitudeLess(a, b);
}

SOFT_EXTENDED_HOT bool equal(ExtendedBits a, ExtendedBits b) {
  if (isUnordered(a) || isUnordered(b)) return false;
  if ((a.significand | b.significand) == 0) return true;
  return signOf(a) == signOf(b) && valueExponentOf(a) == valueExponentOf(b) && a.significand == b.significand;
}

SOFT_EXTENDED_HOT bool lessOrEqual(ExtendedBits a, ExtendedBits b) {
  return !isUnordered(a) && !isUnordered(b) && !less(b, a);
}

SOFT_EXTENDED_COLD inline ExtendedBits widenSpecialBinary64(uint64_t sign, uint32_t exponent, uint64_t fraction) {
  const auto signExponent = static_cast<std::uint16_t>(sign >> 48);
  if (exponent != 0) {
    // Infinity, or a NaN: the x87 sets the quiet bit and moves the fraction up.
    if (fraction == 0) return {static_cast<std::uint16_t>(signExponent | maxExponent), integerBit};
    return {static_cast<std::uint16_t>(signExponent | maxExponent), integerBit | quietBit | (fraction << 11)};
  }
  if (fraction == 0) return {signExponent, 0};
  // A binary64 subnormal fraction * 2^-1074 becomes a normal extended value.
  const int leadingZeros = std::countl_zero(fraction);
  return {static_cast<std::uint16_t>(signExponent | static_cast<uint32_t>(exponentBias + 63 - 1074 - leadingZeros)),
          fraction << leadingZeros};
}

SOFT_EXTENDED_HOT ExtendedBits widenBinary64(double value) {
  const auto encoded = std::bit_cast<uint64_t>(value);
  const uint64_t sign = encoded & (uint64_t{1} << 63);
  const auto exponent = static_cast<uint32_t>(encoded >> 52) & 0x7ff;
  const uint64_t fraction = encoded & ((uint64_t{1} << 52) - 1);
  if (exponent - 1 < 0x7fe) [[likely]]
    return {static_cast<std::uint16_t>((sign >> 48) | (exponent + exponentBias - 1023)), integerBit | (fraction << 11)};
  if ((encoded << 1) == 0) return {static_cast<std::uint16_t>(sign >> 48), 0};  // zeros are frequent
  return widenSpecialBinary64(sign, exponent, fraction);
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
  const Unpacked value = unpackFinite(encoded);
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

SOFT_EXTENDED_HOT double roundToBinary64(ExtendedBits encoded) {
  const int32_t binary64Exponent = static_cast<int32_t>(exponentOf(encoded)) - exponentBias + 1023;
  if ((static_cast<uint32_t>(binary64Exponent - 1) < 0x7fe) & (encoded.significand >> 63)) [[likely]] {
    const uint64_t sign = static_cast<uint64_t>(signOf(encoded)) << 48;
    const uint64_t kept = encoded.significand >> 11;
    // The carry out of the 11 dropped bits plus half minus one plus the last
    // kept bit: above half, or half with kept odd.
    const uint64_t roundUp = ((encoded.significand & 0x7ff) + 0x3ff + (kept & 1)) >> 11;
    return std::bit_cast<double>(sign | ((static_cast<uint64_t>(binary64Exponent - 1) << 52) + kept + roundUp));
  }
  return narrowSpecialToBinary64(encoded);
}

}  // namespace soft_extended_detail

class SoftExtended {
 public:
  SoftExtended() = default;
  SOFT_EXTENDED_HOT explicit SoftExtended(double value) : bits_(soft_extended_detail::widenBinary64(value)) {}

  SOFT_EXTENDED_HOT double toBinary64() const { return soft_extended_detail::roundToBinary64(bits_); }

  ExtendedBits bits() const { return bits_; }

  static SoftExtended fromBits(ExtendedBits encoded) {
    SoftExtended result;
    result.bits_ = encoded;
    return result;
  }

  friend SOFT_EXTENDED_HOT SoftExtended operator+(SoftExtended p, SoftExtended q) {
    return fromBits(soft_extended_detail::add(p.bits_, q.bits_, 0));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator-(SoftExtended p, SoftExtended q) {
    return fromBits(soft_extended_detail::add(p.bits_, q.bits_, soft_extended_detail::signBit));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator*(SoftExtended p, SoftExtended q) {
    return fromBits(soft_extended_detail::multiply(p.bits_, q.bits_));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator/(SoftExtended p, SoftExtended q) {
    return fromBits(soft_extended_detail::divide(p.bits_, q.bits_));
  }

  friend SOFT_EXTENDED_HOT bool operator>(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::less(q.bits_, p.bits_);
  }
  friend SOFT_EXTENDED_HOT bool operator>=(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::lessOrEqual(q.bits_, p.bits_);
  }
  friend SOFT_EXTENDED_HOT bool operator<(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::less(p.bits_, q.bits_);
  }
  friend SOFT_EXTENDED_HOT bool operator<=(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::lessOrEqual(p.bits_, q.bits_);
  }
  friend SOFT_EXTENDED_HOT bool operator==(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::equal(p.bits_, q.bits_);
  }

 private:
  ExtendedBits bits_;
};

}  // namespace kernel

#undef SOFT_EXTENDED_HAS_INT128
#undef SOFT_EXTENDED_MSVC_X64
#undef SOFT_EXTENDED_HOT
#undef SOFT_EXTENDED_COLD
