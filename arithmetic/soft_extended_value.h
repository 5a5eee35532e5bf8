#pragma once
// The value as SoftExtended holds it (soft_extended_detail::Value), its
// encodings, and the integer steps on significands that every stage of the
// arithmetic shares: 64 x 64 -> 128-bit products, 128 / 64-bit quotients,
// shifts that keep a sticky bit, carries. Part of SoftExtended: include
// arithmetic/soft_extended.h, which undefines the SOFT_EXTENDED_* macros
// defined here.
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
  // Under Clang a Value is copied field by field, which makes it returned
  // through memory: returned in two registers, as a trivial copy returns it,
  // exponent and sign share one, and after inlining Clang kept taking them
  // apart and back between operations (40 shifts by 32 a step). So, and with
  // operands by reference, Clang 14's step ran 7.5% faster, its limits case
  // 4%; clang-19's 3% and 1%. GCC's limits case ran 5% slower so, its step
  // no faster.
#if defined(__clang__)
  constexpr Value(const Value& other) : significand(other.significand), exponent(other.exponent), sign(other.sign) {}
  constexpr Value& operator=(const Value& other) {
    significand = other.significand;
    exponent = other.exponent;
    sign = other.sign;
    return *this;
  }
#endif

  uint64_t significand;
  int32_t exponent;
  uint32_t sign;
};

// How the inlined paths take a Value. Under Clang by reference (see Value's
// copy constructor); by value, Clang 14's step ran 3% slower and its limits
// case 10%. GCC's step ran 11% slower by reference.
#if defined(__clang__)
using ValueIn = const Value&;
#else
using ValueIn = Value;
#endif

// The result of an out-of-line path, copied. Returned through memory (under
// Clang), it would otherwise be written where the caller's result goes, and
// that place, its address passed to the call, stayed in memory through the
// full step's every operation (its limits case 12% slower).
// GCC, which returns a Value in registers, takes the call as it stands.
#if defined(__clang__)
SOFT_EXTENDED_HOT Value copied(Value value) { return value; }
#define SOFT_EXTENDED_COPIED(result) copied(result)
#else
#define SOFT_EXTENDED_COPIED(result) (result)
#endif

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

constexpr Value infinity(uint32_t sign) { return {integerBit, sign, maxExponent + nonNormal}; }
constexpr Value zero(uint32_t sign) { return {0, sign, nonNormal}; }
constexpr Value defaultNaN{integerBit | quietBit, signMask, maxExponent + nonNormal};

SOFT_EXTENDED_HOT uint32_t exponentOf(ExtendedBits encoded) { return encoded.signExponent & maxExponent; }
SOFT_EXTENDED_HOT uint32_t signOf(ExtendedBits encoded) { return encoded.signExponent & 0x8000; }

SOFT_EXTENDED_HOT ExtendedBits encode(ValueIn value) {
  return {static_cast<std::uint16_t>((value.sign >> 16) | (static_cast<uint32_t>(value.exponent) & maxExponent)),
          value.significand};
}

SOFT_EXTENDED_HOT Value decode(ExtendedBits encoded) {
  const int32_t exponent = static_cast<int32_t>(exponentOf(encoded));
  const bool normal = static_cast<uint32_t>(exponent - 1) < maxExponent - 1 && (encoded.significand >> 63) != 0;
  return {encoded.significand, signOf(encoded) << 16, normal ? exponent : exponent + nonNormal};
}

SOFT_EXTENDED_HOT bool bothNormal(ValueIn a, ValueIn b) { return ((a.exponent | b.exponent) & nonNormal) == 0; }
SOFT_EXTENDED_HOT bool isZero(ValueIn value) { return value.exponent == nonNormal && value.significand == 0; }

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

// The biased binary64 exponent, less one, of a held exponent: below 0x7fe
// exactly when a value of that exponent is in the normal binary64 range.
// Marked exponents lie far above, so the one test also leaves out every
// encoding that is not a normal number.
SOFT_EXTENDED_HOT uint32_t binary64ExponentLess1(int32_t exponent) {
  return static_cast<uint32_t>(exponent - (exponentBias - 1023) - 1);
}
SOFT_EXTENDED_HOT bool isNormalBinary64(int32_t exponent) { return binary64ExponentLess1(exponent) < 0x7fe; }

}  // namespace soft_extended_detail

}  // namespace arithmetic
