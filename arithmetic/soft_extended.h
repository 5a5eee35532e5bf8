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
// SoftExtended::InRange is the same arithmetic for a stretch of work whose
// operands are all normal numbers: it tests no operand, and reports a result
// outside the normal range in a flag instead of computing it.
// No long double, no floating-point arithmetic, no global state.
#include <bit>
#include <cstdint>

#include "arithmetic/extended_bits.h"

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

namespace arithmetic {

namespace soft_extended_detail {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

#if SOFT_EXTENDED_HAS_INT128
__extension__ typedef unsigned __int128 Uint128;
#endif

constexpr int32_t exponentBias = 16383;
constexpr int32_t maxExponent = 0x7fff;  // infinities and NaNs
constexpr uint32_t signMask = uint32_t{1} << 31;
constexpr uint64_t integerBit = uint64_t{1} << 63;
constexpr uint64_t quietBit = uint64_t{1} << 62;
// Added to the exponent of every encoding that is not a normal number.
constexpr int32_t nonNormal = 0x8000;

// A 128-bit significand: high holds the integer bit and the 63 fraction bits
// that are kept, low everything below, which decides the rounding.
struct Wide {
  uint64_t high;
  uint64_t low;
};

// A value as SoftExtended holds it, unpacked so that the operations need not
// take encodings apart. A normal number (exponent 1..0x7ffe, integer bit set)
// has its biased exponent; any other encoding keeps its raw exponent plus
// nonNormal, so that one test tells the fast paths from the rest. The sign is
// 0 or signMask, the top bit of a 32-bit word. The finite operations also take
// unmarked exponents below 1, for denormals brought to normal form.
// The exponent comes before the sign so that, where a compiler keeps both in
// one 64-bit register, the exponent is its low half and needs no shift.
struct Value {
  constexpr Value(uint64_t significandBits, uint32_t signBit, int32_t biasedExponent)
      : significand(significandBits), exponent(biasedExponent), sign(signBit) {}

  uint64_t significand;
  int32_t exponent;
  uint32_t sign;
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

// One digit of (partial * 2^32 + nextDigit) / divisor in base 2^32, for a
// divisor with its top bit set, partial below it and nextDigit below 2^32.
// The digit estimated from the divisor's top half is at most two too large;
// the remainder of that estimate decides each correction, and once it
// reaches 2^32 no further one is needed. The partial remainder that follows
// is exact modulo 2^64, since its true value is below the divisor.
SOFT_EXTENDED_HOT uint64_t divideDigit(uint64_t partial, uint64_t nextDigit, uint64_t divisor) {
  const uint64_t base = uint64_t{1} << 32;
  const uint64_t divisorHigh = divisor >> 32;
  const uint64_t divisorLow = divisor & (base - 1);
  uint64_t digit = partial / divisorHigh;
  uint64_t digitRemainder = partial - digit * divisorHigh;
  while (digit >= base || digit * divisorLow > ((digitRemainder << 32) | nextDigit)) {
    --digit;
    digitRemainder += divisorHigh;
    if (digitRemainder >= base) break;
  }
  return digit;
}

// (high:low) / divisor for a divisor with its top bit set and high < divisor,
// so the quotient fits in 64 bits.
SOFT_EXTENDED_HOT uint64_t divideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& remainder) {
#if SOFT_EXTENDED_HAS_INT128 && defined(__x86_64__)
  // One divq; the generic 128-bit division is a library call.
  uint64_t quotient;
  __asm__("divq %[divisor]" : "=a"(quotient), "=d"(remainder) : [divisor] "r"(divisor), "a"(low), "d"(high));
  return quotient;
#elif SOFT_EXTENDED_MSVC_X64
  return _udiv128(high, low, divisor, &remainder);
#else
  // Elsewhere (aarch64, s390x, ppc64el, riscv64) a 128-bit division is a
  // library call (__udivti3), with the registers around it spilled: two
  // digits of schoolbook division in base 2^32, each one 64-bit hardware
  // division, written out so that nothing leaves the registers.
  const uint64_t first = divideDigit(high, low >> 32, divisor);
  const uint64_t partial = ((high << 32) | (low >> 32)) - first * divisor;
  const uint64_t second = divideDigit(partial, low & 0xffffffff, divisor);
  remainder = ((partial << 32) | (low & 0xffffffff)) - second * divisor;
  return (first << 32) | second;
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

// sum = a + b; true on a carry out of 64 bits.
SOFT_EXTENDED_HOT bool addCarries(uint64_t a, uint64_t b, uint64_t& sum) {
#if defined(__GNUC__) || defined(__clang__)
  // The carry flag itself, which a comparison of the sum leaves GCC to rebuild.
  return __builtin_add_overflow(a, b, &sum);
#else
  sum = a + b;
  return sum < a;
#endif
}

// 1 when the significand must go up by one: the rounding bits are above half,
// or exactly half with the significand odd. That is the carry out of adding
// half minus one, plus the last significand bit, to the rounding bits.
SOFT_EXTENDED_HOT uint64_t roundUpToNearestEven(uint64_t significand, uint64_t roundingBits) {
  uint64_t sum;
  return addCarries(roundingBits, (integerBit - 1) + (significand & 1), sum);
}

constexpr Value infinity(uint32_t sign) { return {integerBit, sign, maxExponent + nonNormal}; }
constexpr Value zero(uint32_t sign) { return {0, sign, nonNormal}; }
constexpr Value defaultNaN{integerBit | quietBit, signMask, maxExponent + nonNormal};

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
    return roundAndPackOutOfRange(sign, exponent, significand, roundingBits);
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

template <typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value roundToBinary64Precision(Value value, Range range = {});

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
  return roundTwiceOutOfRange(sign, exponent, significand, roundingBits);
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value roundAndPack(uint32_t sign, int32_t exponent, uint64_t significand, uint64_t roundingBits,
                                     Range range = {}) {
  if constexpr (precision == Precision::extended) {
    return roundToExtended(sign, exponent, significand, roundingBits, range);
  } else {
    // Both roundings in one addition, for results in the normal binary64
    // range. Rounding to 64 bits adds roundUp; then the 11 bits below binary64
    // precision round as in roundToBinary64Precision, with bit 11 taken before
    // that first carry: it differs only when the 11 bits were all ones and
    // roundUp cleared them, and then neither choice carries into bit 11.
    // roundUp can move the carry into bit 11 only where the 11 bits plus
    // half minus one plus bit 11 are all ones (the 11 bits at half, or one
    // below with bit 11 set): elsewhere the carry is decided without it.
    if (static_cast<uint32_t>(exponent - (exponentBias - 1023) - 1) < 0x7fe) [[likely]] {
      const uint64_t halfAndEven = 0x3ff + ((significand >> 11) & 1);
      uint64_t sum;
      if (!addCarries(significand, halfAndEven, sum)) [[likely]] {
        if ((sum & 0x7ff) != 0x7ff) [[likely]]
          return {sum & ~uint64_t{0x7ff}, sign, exponent};
        if (!addCarries(sum, roundUpToNearestEven(significand, roundingBits), sum))
          return {sum & ~uint64_t{0x7ff}, sign, exponent};
      }
    }
    return range.twice(sign, exponent, significand, roundingBits);
  }
}

// Rounds an extended result on as precision asks, for the paths that do not
// round it themselves.
template <Precision precision>
SOFT_EXTENDED_HOT Value finish(Value value) {
  if constexpr (precision == Precision::extended) {
    return value;
  } else {
    return roundToBinary64Precision(value);
  }
}

SOFT_EXTENDED_HOT uint32_t exponentOf(ExtendedBits encoded) { return encoded.signExponent & maxExponent; }
SOFT_EXTENDED_HOT uint32_t signOf(ExtendedBits encoded) { return encoded.signExponent & 0x8000; }

SOFT_EXTENDED_HOT ExtendedBits encode(Value value) {
  return {static_cast<std::uint16_t>((value.sign >> 16) | (static_cast<uint32_t>(value.exponent) & maxExponent)),
          value.significand};
}

SOFT_EXTENDED_HOT Value decode(ExtendedBits encoded) {
  const int32_t exponent = static_cast<int32_t>(exponentOf(encoded));
  const bool normal = static_cast<uint32_t>(exponent - 1) < maxExponent - 1 && (encoded.significand >> 63) != 0;
  return {encoded.significand, signOf(encoded) << 16, normal ? exponent : exponent + nonNormal};
}

SOFT_EXTENDED_HOT bool bothNormal(Value a, Value b) { return ((a.exponent | b.exponent) & nonNormal) == 0; }
SOFT_EXTENDED_HOT bool isZero(Value value) { return value.exponent == nonNormal && value.significand == 0; }

inline Category categorize(ExtendedBits encoded) {
  const uint32_t exponent = exponentOf(encoded);
  const bool integerBitSet = (encoded.significand >> 63) != 0;
  if (exponent == 0) return encoded.significand == 0 ? Category::zero : Category::finite;
  if (!integerBitSet) return Category::invalid;
  if (exponent < maxExponent) return Category::finite;
  return encoded.significand == integerBit ? Category::infinity : Category::nan;
}

// Any finite nonzero encoding, as an operand of the finite operations:
// denormals normalised, so their exponent drops below 1. A pseudo-denormal
// reads as exponent 1, which is the value the x87 gives it.
inline Value unpackFinite(ExtendedBits encoded, uint32_t signFlip = 0) {
  const uint32_t sign = (signOf(encoded) << 16) ^ signFlip;
  const auto exponent = static_cast<int32_t>(exponentOf(encoded));
  if (exponent != 0) return {encoded.significand, sign, exponent};
  const int leadingZeros = std::countl_zero(encoded.significand);
  return {encoded.significand << leadingZeros, sign, 1 - leadingZeros};
}

inline Value pack(Value finite) { return roundToExtended(finite.sign, finite.exponent, finite.significand, 0); }

// The x87 rule: the larger significand, which also puts a quiet NaN before a
// signalling one; on a tie the positive NaN.
SOFT_EXTENDED_COLD inline Value propagateNaN(ExtendedBits a, ExtendedBits b) {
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
  return decode(chosen);
}

// The part of smaller that lies below larger's last bit, for exponents
// `distance` apart: smaller's significand times 2^(64 - distance), with every
// bit shifted out folded into the lowest bit. From 64 apart on only this part
// is left. Folding keeps each rounding decision, since the half bit lies 63
// places above the folded one: the jammed value is odd, and the exact one lies
// within one of it, so both sit on the same side of every even boundary.
SOFT_EXTENDED_HOT Wide alignSmaller(uint64_t smallerSignificand, uint32_t distance) {
  if (distance < 64) {
#if SOFT_EXTENDED_HAS_INT128 && defined(__x86_64__)
    // One double shift: shrd fills zeros with the bits of x shifted out, and
    // leaves them zero at d = 0.
    uint64_t low = 0;
    __asm__("shrdq %%cl, %[shifted], %[low]" : [low] "+r"(low) : [shifted] "r"(smallerSignificand), "c"(distance));
    return {smallerSignificand >> distance, low};
#else
    // (x << 1) << (63 - d) is x << (64 - d) without the shift by 64 at d = 0.
    return {smallerSignificand >> distance, (smallerSignificand << 1) << (63 - distance)};
#endif
  }
  // From 127 on the shift leaves the top bit, which is set, and the rest.
  const uint32_t below = (distance < 127 ? distance : 127) - 64;
  const uint64_t lost = (smallerSignificand << 1) << (63 - below);
  return {0, (smallerSignificand >> below) | static_cast<uint64_t>(lost != 0)};
}

// A sum or difference before its one rounding, in the terms of
// roundToExtended. The paths of an addition each give one and round it at a
// single place: rounded on each path, the step carried six copies of the
// rounding for every addition.
struct Unrounded {
  uint32_t sign;
  int32_t exponent;
  uint64_t significand;
  uint64_t roundingBits;
};

// An exact zero difference: far below the range, so the rounding's
// out-of-range path gives +0, which rounding to nearest requires.
constexpr int32_t exactZeroExponent = -(int32_t{1} << 20);

// Same signs: the magnitudes add, with a carry of at most one bit.
SOFT_EXTENDED_HOT Unrounded addMagnitudes(Value a, Value b) {
  // Each site of the kernel sees much the same operands every step, so the
  // order of the exponents predicts well.
  const bool aFirst = a.exponent >= b.exponent;
  const uint64_t largerSignificand = aFirst ? a.significand : b.significand;
  const int32_t largerExponent = aFirst ? a.exponent : b.exponent;
  const Wide smaller = alignSmaller(aFirst ? b.significand : a.significand,
                                    static_cast<uint32_t>(largerExponent - (aFirst ? b.exponent : a.exponent)));
#if defined(__clang__)
  uint64_t sum;
  const bool carry = addCarries(largerSignificand, smaller.high, sum);
#else
  // Written as a comparison, GCC 12's step runs about 6% faster than with
  // the carry flag; Clang 14's about 6% slower (same instructions, same bits).
  const uint64_t sum = largerSignificand + smaller.high;
  const bool carry = sum < largerSignificand;
#endif
  if (carry) {
    // The carry becomes the integer bit; the bit shifted out joins the
    // rounding bits, their lowest bit folded in.
    return {a.sign, largerExponent + 1, integerBit | (sum >> 1), (sum << 63) | (smaller.low >> 1) | (smaller.low & 1)};
  }
  return {a.sign, largerExponent, sum, smaller.low};
}

// Exponents at most one apart: any number of bits may cancel, and the
// difference is exact in 128 bits. Both sit one bit below the top, larger
// being the larger magnitude; low keeps at most the one bit of smaller
// shifted out.
SOFT_EXTENDED_HOT Unrounded subtractNear(Value a, Value b) {
  const bool aFirst = a.exponent > b.exponent || (a.exponent == b.exponent && a.significand >= b.significand);
  const uint64_t largerSignificand = aFirst ? a.significand : b.significand;
  const int32_t largerExponent = aFirst ? a.exponent : b.exponent;
  const uint64_t smallerSignificand = aFirst ? b.significand : a.significand;
  const uint32_t shift = 1 + static_cast<uint32_t>(largerExponent - (aFirst ? b.exponent : a.exponent));
  const uint64_t smallerLow = smallerSignificand << (64 - shift);
  const uint64_t largerLow = largerSignificand << 63;
  const uint64_t low = largerLow - smallerLow;
  const uint64_t high = (largerSignificand >> 1) - (smallerSignificand >> shift) - (largerLow < smallerLow);
  const uint32_t sign = aFirst ? a.sign : b.sign;
  if (high == 0) [[unlikely]] {
    if (low == 0) return {0, exactZeroExponent, 0, 0};
    return {sign, largerExponent - 63 - leadingZeros(low), low << leadingZeros(low), 0};
  }
  const int normalise = leadingZeros(high);
  // (x >> 1) >> (63 - n) is x >> (64 - n) without the shift by 64 at n = 0.
  return {sign, largerExponent + 1 - normalise, (high << normalise) | ((low >> 1) >> (63 - normalise)),
          low << normalise};
}

// Opposite signs: the smaller magnitude is taken from the larger.
SOFT_EXTENDED_HOT Unrounded subtractMagnitudes(Value a, Value b) {
  const bool aFirst = a.exponent > b.exponent;
  const int32_t largerExponent = aFirst ? a.exponent : b.exponent;
  const auto distance = static_cast<uint32_t>(largerExponent - (aFirst ? b.exponent : a.exponent));
  if (distance <= 1) return subtractNear(a, b);
  const uint64_t largerSignificand = aFirst ? a.significand : b.significand;
  const Wide smaller = alignSmaller(aFirst ? b.significand : a.significand, distance);
  // Two or more places apart, smaller is below a quarter of larger: at most
  // the top bit cancels.
  const uint64_t low = 0 - smaller.low;
  const uint64_t high = largerSignificand - smaller.high - static_cast<uint64_t>(smaller.low != 0);
  const uint32_t sign = aFirst ? a.sign : b.sign;
  if ((high >> 63) == 0) return {sign, largerExponent - 1, (high << 1) | (low >> 63), low << 1};
  return {sign, largerExponent, high, low};
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value addFinite(Value a, Value b, Range range = {}) {
  const Unrounded sum = a.sign == b.sign ? addMagnitudes(a, b) : subtractMagnitudes(a, b);
  return roundAndPack<precision>(sum.sign, sum.exponent, sum.significand, sum.roundingBits, range);
}

// The out-of-line paths take their operands field by field: passed as Values,
// GCC 12 packs sign and exponent into one register on the fast path as well.
SOFT_EXTENDED_COLD inline Value addSpecial(uint64_t significandA, uint32_t rawSignA, int32_t exponentA,
                                           uint64_t significandB, uint32_t rawSignB, int32_t exponentB,
                                           uint32_t negateB) {
  const Value valueA{significandA, rawSignA, exponentA};
  const Value valueB{significandB, rawSignB, exponentB};
  const ExtendedBits a = encode(valueA);
  const ExtendedBits b = encode(valueB);
  const Category categoryA = categorize(a);
  const Category categoryB = categorize(b);
  // An operand the x87 refuses is invalid even next to a NaN.
  if (categoryA == Category::invalid || categoryB == Category::invalid) return defaultNaN;
  if (categoryA == Category::nan || categoryB == Category::nan) return propagateNaN(a, b);
  const uint32_t signA = valueA.sign;
  const uint32_t signB = valueB.sign ^ negateB;
  if (categoryA == Category::infinity) {
    if (categoryB == Category::infinity && signA != signB) return defaultNaN;
    return infinity(signA);
  }
  if (categoryB == Category::infinity) return infinity(signB);
  if (categoryA == Category::zero)
    return categoryB == Category::zero ? zero(signA & signB) : pack(unpackFinite(b, negateB));
  if (categoryB == Category::zero) return pack(unpackFinite(a));
  return addFinite<Precision::extended>(unpackFinite(a), unpackFinite(b, negateB));
}

// The general special cases, out of line with their rounding: inlined at
// every operation, they made the step's code much longer (and its compile
// time with it) for cases a run seldom meets.
template <Precision precision>
SOFT_EXTENDED_COLD Value addRare(uint64_t significandA, uint32_t signA, int32_t exponentA, uint64_t significandB,
                                 uint32_t signB, int32_t exponentB, uint32_t negateB) {
  return finish<precision>(addSpecial(significandA, signA, exponentA, significandB, signB, exponentB, negateB));
}

// negateB is signMask for a subtraction; a NaN keeps its sign all the same.
template <Precision precision = Precision::extended>
SOFT_EXTENDED_HOT Value add(Value a, Value b, uint32_t negateB) {
  if (bothNormal(a, b)) [[likely]]
    return addFinite<precision>(a, {b.significand, b.sign ^ negateB, b.exponent});
  // Adding a zero to a normal number is exact and frequent enough (sums
  // started at 0, terms that underflow) to skip the general special-case code.
  if (isZero(b) && a.exponent < nonNormal) return finish<precision>(a);
  if (isZero(a) && b.exponent < nonNormal) return finish<precision>({b.significand, b.sign ^ negateB, b.exponent});
  return addRare<precision>(a.significand, a.sign, a.exponent, b.significand, b.sign, b.exponent, negateB);
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value multiplyFinite(Value a, Value b, Range range = {}) {
  const Wide product = multiplyWide(a.significand, b.significand);
  // The product of two significands in [1, 2) lies in [1, 4): shift left by
  // one when it is below 2.
  const bool belowTwo = (product.high >> 63) == 0;
  const uint64_t high = belowTwo ? (product.high << 1) | (product.low >> 63) : product.high;
  const uint64_t low = belowTwo ? product.low << 1 : product.low;
  const int32_t exponent = a.exponent + b.exponent - exponentBias + 1 - static_cast<int32_t>(belowTwo);
  return roundAndPack<precision>(a.sign ^ b.sign, exponent, high, low, range);
}

SOFT_EXTENDED_COLD inline Value multiplySpecial(uint64_t significandA, uint32_t signA, int32_t exponentA,
                                                uint64_t significandB, uint32_t signB, int32_t exponentB) {
  const Value valueA{significandA, signA, exponentA};
  const Value valueB{significandB, signB, exponentB};
  const ExtendedBits a = encode(valueA);
  const ExtendedBits b = encode(valueB);
  const Category categoryA = categorize(a);
  const Category categoryB = categorize(b);
  if (categoryA == Category::invalid || categoryB == Category::invalid) return defaultNaN;
  if (categoryA == Category::nan || categoryB == Category::nan) return propagateNaN(a, b);
  const uint32_t sign = valueA.sign ^ valueB.sign;
  if (categoryA == Category::infinity || categoryB == Category::infinity) {
    if (categoryA == Category::zero || categoryB == Category::zero) return defaultNaN;
    return infinity(sign);
  }
  if (categoryA == Category::zero || categoryB == Category::zero) return zero(sign);
  return multiplyFinite<Precision::extended>(unpackFinite(a), unpackFinite(b));
}

template <Precision precision>
SOFT_EXTENDED_COLD Value multiplyRare(uint64_t significandA, uint32_t signA, int32_t exponentA, uint64_t significandB,
                                      uint32_t signB, int32_t exponentB) {
  return finish<precision>(multiplySpecial(significandA, signA, exponentA, significandB, signB, exponentB));
}

template <Precision precision = Precision::extended>
SOFT_EXTENDED_HOT Value multiply(Value a, Value b) {
  if (bothNormal(a, b)) [[likely]]
    return multiplyFinite<precision>(a, b);
  return multiplyRare<precision>(a.significand, a.sign, a.exponent, b.significand, b.sign, b.exponent);
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value divideFinite(Value a, Value b, Range range = {}) {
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
  const int32_t exponent = a.exponent - b.exponent + exponentBias - 1 + static_cast<int32_t>(halve);
  return roundAndPack<precision>(a.sign ^ b.sign, exponent, quotient, roundingBits, range);
}

SOFT_EXTENDED_COLD inline Value divideSpecial(uint64_t significandA, uint32_t signA, int32_t exponentA,
                                              uint64_t significandB, uint32_t signB, int32_t exponentB) {
  const Value valueA{significandA, signA, exponentA};
  const Value valueB{significandB, signB, exponentB};
  const ExtendedBits a = encode(valueA);
  const ExtendedBits b = encode(valueB);
  const Category categoryA = categorize(a);
  const Category categoryB = categorize(b);
  if (categoryA == Category::invalid || categoryB == Category::invalid) return defaultNaN;
  if (categoryA == Category::nan || categoryB == Category::nan) return propagateNaN(a, b);
  const uint32_t sign = valueA.sign ^ valueB.sign;
  if (categoryA == Category::infinity) return categoryB == Category::infinity ? defaultNaN : infinity(sign);
  if (categoryB == Category::infinity) return zero(sign);
  if (categoryB == Category::zero) return categoryA == Category::zero ? defaultNaN : infinity(sign);
  if (categoryA == Category::zero) return zero(sign);
  return divideFinite<Precision::extended>(unpackFinite(a), unpackFinite(b));
}

template <Precision precision>
SOFT_EXTENDED_COLD Value divideRare(uint64_t significandA, uint32_t signA, int32_t exponentA, uint64_t significandB,
                                    uint32_t signB, int32_t exponentB) {
  return finish<precision>(divideSpecial(significandA, signA, exponentA, significandB, signB, exponentB));
}

template <Precision precision = Precision::extended>
SOFT_EXTENDED_HOT Value divide(Value a, Value b) {
  if (bothNormal(a, b)) [[likely]]
    return divideFinite<precision>(a, b);
  return divideRare<precision>(a.significand, a.sign, a.exponent, b.significand, b.sign, b.exponent);
}

// The comparisons of encodings, for operands that are not both normal.
inline bool isUnordered(ExtendedBits encoded) {
  const uint32_t exponent = exponentOf(encoded);
  const bool nan = exponent == maxExponent && encoded.significand != integerBit;
  const bool refused = exponent != 0 && (encoded.significand >> 63) == 0;
  return nan | refused;
}

// A pseudo-denormal has the value of the same significand at exponent 1.
inline uint32_t valueExponentOf(ExtendedBits encoded) {
  const uint32_t exponent = exponentOf(encoded);
  return exponent | static_cast<uint32_t>(exponent == 0 && (encoded.significand >> 63) != 0);
}

// Orders the magnitudes of ordered operands.
inline bool magnitudeLess(ExtendedBits a, ExtendedBits b) {
  const uint32_t exponentA = valueExponentOf(a);
  const uint32_t exponentB = valueExponentOf(b);
  return exponentA < exponentB || (exponentA == exponentB && a.significand < b.significand);
}

SOFT_EXTENDED_COLD inline bool lessSpecial(ExtendedBits a, ExtendedBits b) {
  if (isUnordered(a) || isUnordered(b)) return false;
  // Among ordered values only zeros have a zero significand.
  if ((a.significand | b.significand) == 0) return false;
  if (signOf(a) != signOf(b)) return signOf(a) != 0;
  return signOf(a) != 0 ? magnitudeLess(b, a) : magnitudeLess(a, b);
}

SOFT_EXTENDED_COLD inline bool lessOrEqualSpecial(ExtendedBits a, ExtendedBits b) {
  return !isUnordered(a) && !isUnordered(b) && !lessSpecial(b, a);
}

SOFT_EXTENDED_COLD inline bool equalSpecial(ExtendedBits a, ExtendedBits b) {
  if (isUnordered(a) || isUnordered(b)) return false;
  if ((a.significand | b.significand) == 0) return true;
  return signOf(a) == signOf(b) && valueExponentOf(a) == valueExponentOf(b) && a.significand == b.significand;
}

// Normal operands are nonzero and ordered, and their fields order them.
SOFT_EXTENDED_HOT bool lessNormal(Value a, Value b) {
  if (a.sign != b.sign) return a.sign != 0;
  const Value& lower = a.sign != 0 ? b : a;
  const Value& upper = a.sign != 0 ? a : b;
  return lower.exponent < upper.exponent || (lower.exponent == upper.exponent && lower.significand < upper.significand);
}

SOFT_EXTENDED_HOT bool less(Value a, Value b) {
  if (bothNormal(a, b)) [[likely]]
    return lessNormal(a, b);
  return lessSpecial(encode(a), encode(b));
}

SOFT_EXTENDED_HOT bool lessOrEqual(Value a, Value b) {
  if (bothNormal(a, b)) [[likely]]
    return !lessNormal(b, a);
  return lessOrEqualSpecial(encode(a), encode(b));
}

SOFT_EXTENDED_HOT bool equal(Value a, Value b) {
  if (bothNormal(a, b)) [[likely]]
    return a.sign == b.sign && a.exponent == b.exponent && a.significand == b.significand;
  return equalSpecial(encode(a), encode(b));
}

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
  return widenSpecialBinary64(sign, exponent, encoded & ((uint64_t{1} << 52) - 1));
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

SOFT_EXTENDED_HOT double roundToBinary64(Value value) {
  // One test: marked exponents are far above the binary64 range.
  const auto binary64ExponentLess1 = static_cast<uint32_t>(value.exponent - (exponentBias - 1023) - 1);
  if (binary64ExponentLess1 < 0x7fe) [[likely]] {
    const uint64_t kept = value.significand >> 11;
    // The carry out of the 11 dropped bits plus half minus one plus the last
    // kept bit: above half, or half with kept odd.
    const uint64_t roundUp = ((value.significand & 0x7ff) + 0x3ff + (kept & 1)) >> 11;
    return std::bit_cast<double>((static_cast<uint64_t>(value.sign) << 32) |
                                 ((static_cast<uint64_t>(binary64ExponentLess1) << 52) + kept + roundUp));
  }
  return narrowSpecialToBinary64(encode(value));
}

// Binary64 subnormals, overflow, specials and a carry out of the significand.
SOFT_EXTENDED_COLD inline Value roundToBinary64PrecisionOutOfRange(uint64_t significand, uint32_t sign,
                                                                   int32_t exponent) {
  return widenBinary64(roundToBinary64({significand, sign, exponent}));
}

// The binary64 value nearest, held in the extended format: the same as
// widening roundToBinary64(value), without taking the value apart and back.
inline Value ComputedRange::binary64Precision(uint64_t significand, uint32_t sign, int32_t exponent) {
  return roundToBinary64PrecisionOutOfRange(significand, sign, exponent);
}

template <typename Range>
SOFT_EXTENDED_HOT Value roundToBinary64Precision(Value value, Range range) {
  const auto binary64ExponentLess1 = static_cast<uint32_t>(value.exponent - (exponentBias - 1023) - 1);
  if (binary64ExponentLess1 < 0x7fe) [[likely]] {
    // As in roundToBinary64, a carry out of the 11 dropped bits rounds up.
    const uint64_t sum = value.significand + (0x3ff + ((value.significand >> 11) & 1));
    // A carry out of the significand moves the exponent, maybe to infinity.
    if (sum >= value.significand) [[likely]]
      return {sum & ~uint64_t{0x7ff}, value.sign, value.exponent};
  }
  return range.binary64Precision(value.significand, value.sign, value.exponent);
}

// A binary64 value known to be normal, widened without a test.
SOFT_EXTENDED_HOT Value widenNormalBinary64(double value) {
  const auto encoded = std::bit_cast<uint64_t>(value);
  return {integerBit | (encoded << 11), static_cast<uint32_t>(encoded >> 32) & signMask,
          static_cast<int32_t>((encoded >> 52) & 0x7ff) + exponentBias - 1023};
}

}  // namespace soft_extended_detail

class SoftExtended {
 public:
  SoftExtended() = default;
  SOFT_EXTENDED_HOT explicit SoftExtended(double value) : value_(soft_extended_detail::widenBinary64(value)) {}

  SOFT_EXTENDED_HOT double toBinary64() const { return soft_extended_detail::roundToBinary64(value_); }
  SOFT_EXTENDED_HOT SoftExtended roundedToBinary64() const {
    return SoftExtended(soft_extended_detail::roundToBinary64Precision(value_));
  }
  // Clears the sign, of a NaN too.
  SOFT_EXTENDED_HOT SoftExtended abs() const { return SoftExtended({value_.significand, 0, value_.exponent}); }

  ExtendedBits bits() const { return soft_extended_detail::encode(value_); }

  // A normal number, of the extended format and of binary64.
  SOFT_EXTENDED_HOT bool isNormal() const { return (value_.exponent & soft_extended_detail::nonNormal) == 0; }
  SOFT_EXTENDED_HOT bool isNormalBinary64() const {
    using soft_extended_detail::exponentBias;
    return static_cast<std::uint32_t>(value_.exponent - (exponentBias - 1023) - 1) < 0x7fe;
  }

  // The in-range operations, for a stretch of work whose every operand is a
  // normal number (widen: a normal binary64 number): they test no operand.
  // A result that is a normal number, and where it is rounded to binary64 a
  // normal binary64 number, is the full operation's, bit for bit; any other
  // sets outOfRange and is an unspecified normal number, and the stretch is
  // to be done again with the full operations.
  class InRange {
   public:
    explicit InRange(bool& outOfRange) : range_{outOfRange} {}

    static SOFT_EXTENDED_HOT SoftExtended widen(double normal) {
      return SoftExtended(soft_extended_detail::widenNormalBinary64(normal));
    }
    // 0 - p, exact.
    static SOFT_EXTENDED_HOT SoftExtended negate(SoftExtended p) {
      return SoftExtended({p.value_.significand, p.value_.sign ^ soft_extended_detail::signMask, p.value_.exponent});
    }

    SOFT_EXTENDED_HOT SoftExtended add(SoftExtended p, SoftExtended q) const { return sum<extended>(p, q, 0); }
    SOFT_EXTENDED_HOT SoftExtended subtract(SoftExtended p, SoftExtended q) const {
      return sum<extended>(p, q, soft_extended_detail::signMask);
    }
    SOFT_EXTENDED_HOT SoftExtended multiply(SoftExtended p, SoftExtended q) const {
      return SoftExtended(soft_extended_detail::multiplyFinite<extended>(p.value_, q.value_, range_));
    }
    SOFT_EXTENDED_HOT SoftExtended divide(SoftExtended p, SoftExtended q) const {
      return SoftExtended(soft_extended_detail::divideFinite<extended>(p.value_, q.value_, range_));
    }
    SOFT_EXTENDED_HOT SoftExtended addRoundedToBinary64(SoftExtended p, SoftExtended q) const {
      return sum<binary64>(p, q, 0);
    }
    SOFT_EXTENDED_HOT SoftExtended subtractRoundedToBinary64(SoftExtended p, SoftExtended q) const {
      return sum<binary64>(p, q, soft_extended_detail::signMask);
    }
    SOFT_EXTENDED_HOT SoftExtended divideRoundedToBinary64(SoftExtended p, SoftExtended q) const {
      return SoftExtended(soft_extended_detail::divideFinite<binary64>(p.value_, q.value_, range_));
    }
    SOFT_EXTENDED_HOT SoftExtended roundedToBinary64(SoftExtended p) const {
      return SoftExtended(soft_extended_detail::roundToBinary64Precision(p.value_, range_));
    }

   private:
    static constexpr auto extended = soft_extended_detail::Precision::extended;
    static constexpr auto binary64 = soft_extended_detail::Precision::binary64;

    template <soft_extended_detail::Precision precision>
    SOFT_EXTENDED_HOT SoftExtended sum(SoftExtended p, SoftExtended q, std::uint32_t negateQ) const {
      const soft_extended_detail::Value b{q.value_.significand, q.value_.sign ^ negateQ, q.value_.exponent};
      return SoftExtended(soft_extended_detail::addFinite<precision>(p.value_, b, range_));
    }

    soft_extended_detail::FlaggedRange range_;
  };

  static SoftExtended fromBits(ExtendedBits encoded) { return SoftExtended(soft_extended_detail::decode(encoded)); }

  friend SOFT_EXTENDED_HOT SoftExtended operator+(SoftExtended p, SoftExtended q) {
    return SoftExtended(soft_extended_detail::add(p.value_, q.value_, 0));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator-(SoftExtended p, SoftExtended q) {
    return SoftExtended(soft_extended_detail::add(p.value_, q.value_, soft_extended_detail::signMask));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator*(SoftExtended p, SoftExtended q) {
    return SoftExtended(soft_extended_detail::multiply(p.value_, q.value_));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator/(SoftExtended p, SoftExtended q) {
    return SoftExtended(soft_extended_detail::divide(p.value_, q.value_));
  }

  // (p + q).roundedToBinary64(), and so on: both roundings in one.
  friend SOFT_EXTENDED_HOT SoftExtended addRoundedToBinary64(SoftExtended p, SoftExtended q) {
    using soft_extended_detail::Precision;
    return SoftExtended(soft_extended_detail::add<Precision::binary64>(p.value_, q.value_, 0));
  }
  friend SOFT_EXTENDED_HOT SoftExtended subtractRoundedToBinary64(SoftExtended p, SoftExtended q) {
    using soft_extended_detail::Precision;
    using soft_extended_detail::signMask;
    return SoftExtended(soft_extended_detail::add<Precision::binary64>(p.value_, q.value_, signMask));
  }
  friend SOFT_EXTENDED_HOT SoftExtended divideRoundedToBinary64(SoftExtended p, SoftExtended q) {
    using soft_extended_detail::Precision;
    return SoftExtended(soft_extended_detail::divide<Precision::binary64>(p.value_, q.value_));
  }

  friend SOFT_EXTENDED_HOT bool operator>(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::less(q.value_, p.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator>=(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::lessOrEqual(q.value_, p.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator<(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::less(p.value_, q.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator<=(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::lessOrEqual(p.value_, q.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator==(SoftExtended p, SoftExtended q) {
    return soft_extended_detail::equal(p.value_, q.value_);
  }

 private:
  SOFT_EXTENDED_HOT explicit SoftExtended(soft_extended_detail::Value value) : value_(value) {}

  soft_extended_detail::Value value_ = soft_extended_detail::zero(0);
};

}  // namespace arithmetic

#undef SOFT_EXTENDED_HAS_INT128
#undef SOFT_EXTENDED_MSVC_X64
#undef SOFT_EXTENDED_HOT
#undef SOFT_EXTENDED_COLD
