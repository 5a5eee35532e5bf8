#pragma once
// FastPathExtended: SoftExtended's arithmetic for the values a step nearly
// always meets, without the tests for the rest, for runs that are checked
// afterwards and done again on SoftExtended when the check fails
// (kernel/block_steps.h). A value is a significand and one 32-bit word that
// holds the sign (bit 31) and the biased exponent, so that sign and exponent
// move as one and a product's or quotient's signs combine in the same
// addition as their exponents.
//
// What is exact: every operation on zeros and normal numbers of binary64
// range whose result is a zero or a normal number; its results are
// SoftExtended's bits. What is marked unusual, by the exponent
// unusualExponent: a binary64 rounding whose result is not a zero or a normal
// binary64 number, or carries out of the significand; a quotient of or by a
// zero or an unusual value; a NaN, an infinity or a subnormal widened from
// binary64. Extended-precision sums and products are not marked: from
// operands of binary64 range they stay in range, and any of their results
// that is not exact (a product with a zero or with an unusual value) can only
// reach a kept value through a binary64 rounding, which marks it. So a run
// over which every kept value (every result of a binary64 rounding) is
// usual gave SoftExtended's bits throughout. Comparisons and toBinary64 give
// unspecified results on what is not exact; toBinary64 expects a binary64
// value. fromSoft and toSoft convert exactly; fromSoft marks what has no
// form here.
#include <bit>
#include <cstdint>

#include "arithmetic/extended.h"

#if defined(__GNUC__) || defined(__clang__)
#define FAST_PATH_EXTENDED_HOT inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define FAST_PATH_EXTENDED_HOT __forceinline
#else
#define FAST_PATH_EXTENDED_HOT inline
#endif

namespace arithmetic {

namespace fast_path_detail {

using soft_extended_detail::addCarries;
using soft_extended_detail::alignSmaller;
using soft_extended_detail::divideWide;
using soft_extended_detail::exponentBias;
using soft_extended_detail::integerBit;
using soft_extended_detail::leadingZeros;
using soft_extended_detail::maxExponent;
using soft_extended_detail::multiplyWide;
using soft_extended_detail::Precision;
using soft_extended_detail::roundUpToNearestEven;
using soft_extended_detail::Wide;
using std::int32_t;
using std::uint32_t;
using std::uint64_t;

constexpr uint32_t signBit = uint32_t{1} << 31;
constexpr uint32_t exponentBits = signBit - 1;
constexpr uint32_t binary64ExponentOffset = exponentBias - 1023;
// A zero has significand 0 and this exponent: thousands below every exponent
// of a usual operand, so that aligning a zero to a number leaves nothing of
// it, and (zeroExponent - (bias - 1022)) * 2^52 is 0 modulo 2^64, so that
// toBinary64 packs a zero as it packs a number.
constexpr uint32_t zeroExponent = (exponentBias - 1022) - 3 * 4096;
// Far above every exponent of usual values, and far enough below 2^31 that
// sums and products of unusual values do not reach the sign bit.
constexpr uint32_t unusualExponent = uint32_t{1} << 27;

struct Value {
  uint64_t significand;
  uint32_t signExponent;
};

FAST_PATH_EXTENDED_HOT bool inBinary64Range(uint32_t exponent) { return exponent - binary64ExponentOffset - 1 < 0x7fe; }

// The one rounding of every operation, as soft_extended.h's roundAndPack
// does it on its fast path. Extended: a carry out of the significand makes it
// the integer bit and moves the exponent up. Binary64: marked unless the
// result is a normal binary64 number or the sum is an exact zero
// (zeroAllowed, where the zero's exponent is zeroExponent).
template <Precision precision, bool zeroAllowed = false>
FAST_PATH_EXTENDED_HOT Value roundAndMark(uint32_t signExponent, uint64_t significand, uint64_t roundingBits,
                                          bool usualOperands = true) {
  if constexpr (precision == Precision::extended) {
    uint64_t rounded;
    const bool carry = addCarries(significand, roundUpToNearestEven(significand, roundingBits), rounded);
    const Value value{rounded | (static_cast<uint64_t>(carry) << 63), signExponent + static_cast<uint32_t>(carry)};
    if (usualOperands) return value;
    return {value.significand, unusualExponent};
  } else {
    uint64_t sum;
    const bool carry = addCarries(
        significand, 0x3ff + ((significand >> 11) & 1) + roundUpToNearestEven(significand, roundingBits), sum);
    const uint32_t exponent = signExponent & exponentBits;
    bool usual = inBinary64Range(exponent) & !carry;
    if constexpr (zeroAllowed) usual |= exponent == zeroExponent;
    return {sum & ~uint64_t{0x7ff}, (usual & usualOperands) ? signExponent : unusualExponent};
  }
}

// Same signs.
template <Precision precision>
FAST_PATH_EXTENDED_HOT Value addMagnitudes(const Value& larger, const Value& smaller, uint32_t distance) {
  const Wide aligned = alignSmaller(smaller.significand, distance);
  uint64_t sum;
  if (addCarries(larger.significand, aligned.high, sum)) {
    return roundAndMark<precision>(larger.signExponent + 1, integerBit | (sum >> 1),
                                   (sum << 63) | (aligned.low >> 1) | (aligned.low & 1));
  }
  return roundAndMark<precision, true>(larger.signExponent, sum, aligned.low);
}

// Opposite signs, larger's exponent not below smaller's.
template <Precision precision>
FAST_PATH_EXTENDED_HOT Value subtractMagnitudes(const Value& larger, const Value& smaller, uint32_t distance) {
  if (distance <= 1) {
    // As soft_extended.h's subtractNear; which is larger is settled by the
    // significands when the exponents are equal.
    const bool swap = distance == 0 && smaller.significand > larger.significand;
    const Value& top = swap ? smaller : larger;
    const Value& bottom = swap ? larger : smaller;
    const uint32_t shift = 1 + distance;
    const uint64_t bottomLow = bottom.significand << (64 - shift);
    const uint64_t topLow = top.significand << 63;
    const uint64_t low = topLow - bottomLow;
    const uint64_t high = (top.significand >> 1) - (bottom.significand >> shift) - (topLow < bottomLow);
    if (high == 0) {
      // An exact zero difference is +0; of unusual operands it is marked.
      if (low == 0)
        return {0, (top.signExponent & exponentBits) >= unusualExponent / 2 ? unusualExponent : zeroExponent};
      return roundAndMark<precision>(top.signExponent - 63 - static_cast<uint32_t>(leadingZeros(low)),
                                     low << leadingZeros(low), 0);
    }
    const int normalise = leadingZeros(high);
    return roundAndMark<precision>(top.signExponent + 1 - static_cast<uint32_t>(normalise),
                                   (high << normalise) | ((low >> 1) >> (63 - normalise)), low << normalise);
  }
  const Wide aligned = alignSmaller(smaller.significand, distance);
  const uint64_t low = 0 - aligned.low;
  const uint64_t high = larger.significand - aligned.high - static_cast<uint64_t>(aligned.low != 0);
  if ((high >> 63) == 0) {
    // Two zeros that are not both at zeroExponent: +0, as at distance 0.
    if (high == 0) [[unlikely]]
      return {0, zeroExponent};
    return roundAndMark<precision>(larger.signExponent - 1, (high << 1) | (low >> 63), low << 1);
  }
  return roundAndMark<precision>(larger.signExponent, high, low);
}

template <Precision precision = Precision::extended>
FAST_PATH_EXTENDED_HOT Value add(Value a, Value b, uint32_t negateB) {
  const uint32_t signExponentB = b.signExponent ^ negateB;
  const uint32_t exponentA = a.signExponent & exponentBits;
  const uint32_t exponentB = b.signExponent & exponentBits;
  const bool aFirst = exponentA >= exponentB;
  const Value larger = aFirst ? Value{a.significand, a.signExponent} : Value{b.significand, signExponentB};
  const Value smaller = aFirst ? Value{b.significand, signExponentB} : Value{a.significand, a.signExponent};
  const uint32_t distance = aFirst ? exponentA - exponentB : exponentB - exponentA;
  if (((a.signExponent ^ signExponentB) & signBit) == 0) return addMagnitudes<precision>(larger, smaller, distance);
  return subtractMagnitudes<precision>(larger, smaller, distance);
}

template <Precision precision = Precision::extended>
FAST_PATH_EXTENDED_HOT Value multiply(Value a, Value b) {
  const Wide product = multiplyWide(a.significand, b.significand);
  const bool belowTwo = (product.high >> 63) == 0;
  const uint64_t high = belowTwo ? (product.high << 1) | (product.low >> 63) : product.high;
  const uint64_t low = belowTwo ? product.low << 1 : product.low;
  // The signs add in bit 31, the carry out of it dropped: their exclusive or.
  return roundAndMark<precision>(a.signExponent + b.signExponent - (exponentBias - 1) - static_cast<uint32_t>(belowTwo),
                                 high, low);
}

template <Precision precision = Precision::extended>
FAST_PATH_EXTENDED_HOT Value divide(Value a, Value b) {
  const uint64_t dividend = a.significand;
  // The integer bit keeps the division defined for a zero divisor, whose
  // quotient is marked all the same.
  const uint64_t divisor = b.significand | integerBit;
  const uint64_t halve = dividend >= divisor;
  uint64_t remainder;
  const uint64_t quotient = divideWide(dividend >> halve, (dividend & halve) << 63, divisor, remainder);
  const uint64_t rest = divisor - remainder;
  const uint64_t roundingBits =
      (static_cast<uint64_t>(remainder >= rest) << 63) | static_cast<uint64_t>((remainder != 0) & (remainder != rest));
  // The signs subtract in bit 31: their exclusive or, as long as the
  // exponents' part does not borrow from it, which holds for usual operands.
  const uint32_t signExponent = a.signExponent - b.signExponent + (exponentBias - 1) + static_cast<uint32_t>(halve);
  const uint32_t exponentA = a.signExponent & exponentBits;
  const uint32_t exponentB = b.signExponent & exponentBits;
  const bool usual = inBinary64Range(exponentA) && inBinary64Range(exponentB);
  return roundAndMark<precision>(signExponent, quotient, roundingBits, usual);
}

FAST_PATH_EXTENDED_HOT Value roundToBinary64Precision(Value value) {
  return roundAndMark<Precision::binary64, true>(value.signExponent, value.significand, 0);
}

// Numbers compare by their fields; only two zeros of opposite signs need more.
FAST_PATH_EXTENDED_HOT bool less(Value a, Value b) {
  if (((a.signExponent ^ b.signExponent) & signBit) != 0)
    return (a.signExponent & signBit) != 0 && (a.significand | b.significand) != 0;
  const Value& lower = (a.signExponent & signBit) != 0 ? b : a;
  const Value& upper = (a.signExponent & signBit) != 0 ? a : b;
  return lower.signExponent < upper.signExponent ||
         (lower.signExponent == upper.signExponent && lower.significand < upper.significand);
}

FAST_PATH_EXTENDED_HOT bool equal(Value a, Value b) {
  return (a.significand | b.significand) == 0 || (a.signExponent == b.signExponent && a.significand == b.significand);
}

FAST_PATH_EXTENDED_HOT Value widenBinary64(double value) {
  const auto encoded = std::bit_cast<uint64_t>(value);
  const auto sign = static_cast<uint32_t>(encoded >> 32) & signBit;
  const auto exponent = static_cast<uint32_t>(encoded >> 52) & 0x7ff;
  if (exponent - 1 < 0x7fe) [[likely]]
    return {integerBit | (encoded << 11), sign | (exponent + binary64ExponentOffset)};
  return {0, (encoded << 1) == 0 ? sign | zeroExponent : unusualExponent};
}

// For a binary64 value: the integer bit carries into the exponent field.
FAST_PATH_EXTENDED_HOT double toBinary64(Value value) {
  const uint64_t exponentField =
      static_cast<uint64_t>(value.signExponent & exponentBits) - (binary64ExponentOffset + 1);
  return std::bit_cast<double>((static_cast<uint64_t>(value.signExponent & signBit) << 32) |
                               ((exponentField << 52) + (value.significand >> 11)));
}

}  // namespace fast_path_detail

class FastPathExtended {
 public:
  FastPathExtended() = default;
  FAST_PATH_EXTENDED_HOT explicit FastPathExtended(double value) : value_(fast_path_detail::widenBinary64(value)) {}

  FAST_PATH_EXTENDED_HOT double toBinary64() const { return fast_path_detail::toBinary64(value_); }
  FAST_PATH_EXTENDED_HOT FastPathExtended roundedToBinary64() const {
    return FastPathExtended(fast_path_detail::roundToBinary64Precision(value_));
  }
  FAST_PATH_EXTENDED_HOT FastPathExtended abs() const {
    return FastPathExtended({value_.significand, value_.signExponent & fast_path_detail::exponentBits});
  }

  // For the results of binary64 roundings, which are marked with exactly
  // unusualExponent.
  FAST_PATH_EXTENDED_HOT bool isUnusual() const { return value_.signExponent == fast_path_detail::unusualExponent; }

  // Zeros and normal numbers as they are; anything else unusual.
  static FastPathExtended fromSoft(SoftExtended soft) {
    using namespace fast_path_detail;
    const ExtendedBits encoded = soft.bits();
    const uint32_t sign = static_cast<uint32_t>(encoded.signExponent & 0x8000) << 16;
    const uint32_t exponent = encoded.signExponent & maxExponent;
    if (exponent == 0 && encoded.significand == 0) return FastPathExtended({0, sign | zeroExponent});
    if (exponent - 1 < maxExponent - 1 && (encoded.significand >> 63) != 0)
      return FastPathExtended({encoded.significand, sign | exponent});
    return FastPathExtended({0, unusualExponent});
  }
  // For a value that is not unusual.
  SoftExtended toSoft() const {
    using namespace fast_path_detail;
    const auto sign = static_cast<std::uint16_t>((value_.signExponent & signBit) >> 16);
    const uint32_t exponent = value_.signExponent & exponentBits;
    if (value_.significand == 0) return SoftExtended::fromBits({sign, 0});
    return SoftExtended::fromBits({static_cast<std::uint16_t>(sign | exponent), value_.significand});
  }

  friend FAST_PATH_EXTENDED_HOT FastPathExtended operator+(FastPathExtended p, FastPathExtended q) {
    return FastPathExtended(fast_path_detail::add(p.value_, q.value_, 0));
  }
  friend FAST_PATH_EXTENDED_HOT FastPathExtended operator-(FastPathExtended p, FastPathExtended q) {
    return FastPathExtended(fast_path_detail::add(p.value_, q.value_, fast_path_detail::signBit));
  }
  friend FAST_PATH_EXTENDED_HOT FastPathExtended operator*(FastPathExtended p, FastPathExtended q) {
    return FastPathExtended(fast_path_detail::multiply(p.value_, q.value_));
  }
  friend FAST_PATH_EXTENDED_HOT FastPathExtended operator/(FastPathExtended p, FastPathExtended q) {
    return FastPathExtended(fast_path_detail::divide(p.value_, q.value_));
  }
  friend FAST_PATH_EXTENDED_HOT FastPathExtended addRoundedToBinary64(FastPathExtended p, FastPathExtended q) {
    using fast_path_detail::Precision;
    return FastPathExtended(fast_path_detail::add<Precision::binary64>(p.value_, q.value_, 0));
  }
  friend FAST_PATH_EXTENDED_HOT FastPathExtended subtractRoundedToBinary64(FastPathExtended p, FastPathExtended q) {
    using fast_path_detail::Precision;
    return FastPathExtended(fast_path_detail::add<Precision::binary64>(p.value_, q.value_, fast_path_detail::signBit));
  }
  friend FAST_PATH_EXTENDED_HOT FastPathExtended divideRoundedToBinary64(FastPathExtended p, FastPathExtended q) {
    using fast_path_detail::Precision;
    return FastPathExtended(fast_path_detail::divide<Precision::binary64>(p.value_, q.value_));
  }

  friend FAST_PATH_EXTENDED_HOT bool operator>(FastPathExtended p, FastPathExtended q) {
    return fast_path_detail::less(q.value_, p.value_);
  }
  friend FAST_PATH_EXTENDED_HOT bool operator>=(FastPathExtended p, FastPathExtended q) {
    return !fast_path_detail::less(p.value_, q.value_);
  }
  friend FAST_PATH_EXTENDED_HOT bool operator<(FastPathExtended p, FastPathExtended q) {
    return fast_path_detail::less(p.value_, q.value_);
  }
  friend FAST_PATH_EXTENDED_HOT bool operator<=(FastPathExtended p, FastPathExtended q) {
    return !fast_path_detail::less(q.value_, p.value_);
  }
  friend FAST_PATH_EXTENDED_HOT bool operator==(FastPathExtended p, FastPathExtended q) {
    return fast_path_detail::equal(p.value_, q.value_);
  }

 private:
  FAST_PATH_EXTENDED_HOT explicit FastPathExtended(fast_path_detail::Value value) : value_(value) {}

  fast_path_detail::Value value_{0, fast_path_detail::zeroExponent};
};

template <>
struct ExtendedTraits<FastPathExtended> {
  static constexpr const char* name = "software, fast path";
  static constexpr bool widensForFree = false;
  static void prepare() {}
};

}  // namespace arithmetic

#undef FAST_PATH_EXTENDED_HOT
