#pragma once
// FastPathExtended: SoftExtended's arithmetic on the values a step nearly
// always meets, zeros and normal numbers, without the tests for the rest.
// An operation whose operands or result leave that set (a product or a
// quotient with a zero, a result outside the normal range of its format, a
// rounding that carries out of the significand, a NaN, an infinity or a
// subnormal read from binary64) gives an unusual value instead, and every
// operation on an unusual value gives one again. So when none of the values
// a run keeps (the window, the sums) is unusual, every operation of the run
// gave SoftExtended's bits; when one is, the run must be done again on
// SoftExtended. Comparisons do not pass the mark on: of unusual operands they
// give unspecified results, as toBinary64 does, which also expects a value
// of binary64 precision (every value the step converts is one).
// fromSoft and toSoft convert exactly; fromSoft marks what has no form here.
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
using soft_extended_detail::signMask;
using soft_extended_detail::Value;
using soft_extended_detail::Wide;
using std::int32_t;
using std::uint32_t;
using std::uint64_t;

// A zero has significand 0 and this exponent, far enough below every normal
// one that aligning a zero to a number leaves nothing of it; and
// (zeroExponent - (bias - 1022)) * 2^52 is 0 modulo 2^64, so toBinary64 packs
// a zero as it packs a number.
constexpr int32_t zeroExponent = (exponentBias - 1022) - (int32_t{1} << 20);
// The exponent of every unusual value: above every exponent that sums,
// products and quotients of usual values reach, and far enough above the
// rest that a result from an unusual operand is outside the normal range
// again (a quotient of two unusual values excepted, which divide tests).
constexpr int32_t unusualExponent = int32_t{1} << 29;
constexpr int32_t binary64ExponentOffset = exponentBias - 1023;

FAST_PATH_EXTENDED_HOT bool inExtendedRange(int32_t exponent) {
  return static_cast<uint32_t>(exponent - 1) < maxExponent - 1;
}
FAST_PATH_EXTENDED_HOT bool inBinary64Range(int32_t exponent) {
  return static_cast<uint32_t>(exponent - binary64ExponentOffset - 1) < 0x7fe;
}

// The one rounding of every operation, as soft_extended.h's roundAndPack
// does it on its fast path; anything its slow paths would handle is marked.
// A sum may be an exact zero (zeroAllowed).
template <Precision precision, bool zeroAllowed = false>
FAST_PATH_EXTENDED_HOT Value roundAndMark(uint32_t sign, int32_t exponent, uint64_t significand, uint64_t roundingBits,
                                          bool usualOperands = true) {
  uint64_t rounded;
  bool usual;
  if constexpr (precision == Precision::extended) {
    const bool carry = addCarries(significand, roundUpToNearestEven(significand, roundingBits), rounded);
    usual = inExtendedRange(exponent) & !carry;
  } else {
    uint64_t sum;
    const bool carry = addCarries(
        significand, 0x3ff + ((significand >> 11) & 1) + roundUpToNearestEven(significand, roundingBits), sum);
    rounded = sum & ~uint64_t{0x7ff};
    usual = inBinary64Range(exponent) & !carry;
  }
  if constexpr (zeroAllowed) usual |= exponent == zeroExponent;
  return {rounded, sign, (usual & usualOperands) ? exponent : unusualExponent};
}

// Same signs. Two zeros add to a zero: their exponent is the larger one.
template <Precision precision>
FAST_PATH_EXTENDED_HOT Value addMagnitudes(Value a, Value b) {
  const bool aFirst = a.exponent >= b.exponent;
  const uint64_t largerSignificand = aFirst ? a.significand : b.significand;
  const int32_t largerExponent = aFirst ? a.exponent : b.exponent;
  const Wide smaller = alignSmaller(aFirst ? b.significand : a.significand,
                                    static_cast<uint32_t>(largerExponent - (aFirst ? b.exponent : a.exponent)));
  uint64_t sum;
  if (addCarries(largerSignificand, smaller.high, sum)) {
    return roundAndMark<precision>(a.sign, largerExponent + 1, integerBit | (sum >> 1),
                                   (sum << 63) | (smaller.low >> 1) | (smaller.low & 1));
  }
  return roundAndMark<precision, true>(a.sign, largerExponent, sum, smaller.low);
}

// Exponents at most one apart, as soft_extended.h's subtractNear.
template <Precision precision>
FAST_PATH_EXTENDED_HOT Value subtractNear(Value a, Value b) {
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
  if (high == 0) {
    // An exact zero difference is +0; of unusual operands it stays unusual.
    if (low == 0) return {0, 0, largerExponent == unusualExponent ? unusualExponent : zeroExponent};
    return roundAndMark<precision>(sign, largerExponent - 63 - leadingZeros(low), low << leadingZeros(low), 0);
  }
  const int normalise = leadingZeros(high);
  return roundAndMark<precision>(sign, largerExponent + 1 - normalise,
                                 (high << normalise) | ((low >> 1) >> (63 - normalise)), low << normalise);
}

// Opposite signs. A zero is the smaller operand and leaves the larger as it is.
template <Precision precision>
FAST_PATH_EXTENDED_HOT Value subtractMagnitudes(Value a, Value b) {
  const bool aFirst = a.exponent > b.exponent;
  const int32_t largerExponent = aFirst ? a.exponent : b.exponent;
  const auto distance = static_cast<uint32_t>(largerExponent - (aFirst ? b.exponent : a.exponent));
  if (distance <= 1) return fast_path_detail::subtractNear<precision>(a, b);
  const uint64_t largerSignificand = aFirst ? a.significand : b.significand;
  const Wide smaller = alignSmaller(aFirst ? b.significand : a.significand, distance);
  const uint64_t low = 0 - smaller.low;
  const uint64_t high = largerSignificand - smaller.high - static_cast<uint64_t>(smaller.low != 0);
  const uint32_t sign = aFirst ? a.sign : b.sign;
  if ((high >> 63) == 0) return roundAndMark<precision>(sign, largerExponent - 1, (high << 1) | (low >> 63), low << 1);
  return roundAndMark<precision>(sign, largerExponent, high, low);
}

template <Precision precision = Precision::extended>
FAST_PATH_EXTENDED_HOT Value add(Value a, Value b, uint32_t negateB) {
  const Value signedB{b.significand, b.sign ^ negateB, b.exponent};
  return a.sign == signedB.sign ? fast_path_detail::addMagnitudes<precision>(a, signedB)
                                : fast_path_detail::subtractMagnitudes<precision>(a, signedB);
}

// A zero operand puts the exponent far out of range: marked.
template <Precision precision = Precision::extended>
FAST_PATH_EXTENDED_HOT Value multiply(Value a, Value b) {
  const Wide product = multiplyWide(a.significand, b.significand);
  const bool belowTwo = (product.high >> 63) == 0;
  const uint64_t high = belowTwo ? (product.high << 1) | (product.low >> 63) : product.high;
  const uint64_t low = belowTwo ? product.low << 1 : product.low;
  const int32_t exponent = a.exponent + b.exponent - exponentBias + 1 - static_cast<int32_t>(belowTwo);
  return roundAndMark<precision>(a.sign ^ b.sign, exponent, high, low);
}

// A zero or unusual operand puts the exponent out of range, except for
// two of them, whose exponents share the bit of unusualExponent.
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
  const int32_t exponent = a.exponent - b.exponent + exponentBias - 1 + static_cast<int32_t>(halve);
  return roundAndMark<precision>(a.sign ^ b.sign, exponent, quotient, roundingBits,
                                 (a.exponent & b.exponent & unusualExponent) == 0);
}

// A zero is a binary64 value, rounded or not.
FAST_PATH_EXTENDED_HOT Value roundToBinary64Precision(Value value) {
  uint64_t sum;
  const bool carry = addCarries(value.significand, 0x3ff + ((value.significand >> 11) & 1), sum);
  const bool usual = (inBinary64Range(value.exponent) & !carry) | (value.exponent == zeroExponent);
  return {sum & ~uint64_t{0x7ff}, value.sign, usual ? value.exponent : unusualExponent};
}

// Numbers compare by their fields; only two zeros of opposite signs need more.
FAST_PATH_EXTENDED_HOT bool less(Value a, Value b) {
  if (a.sign != b.sign) return a.sign != 0 && (a.significand | b.significand) != 0;
  const Value& lower = a.sign != 0 ? b : a;
  const Value& upper = a.sign != 0 ? a : b;
  return lower.exponent < upper.exponent || (lower.exponent == upper.exponent && lower.significand < upper.significand);
}

FAST_PATH_EXTENDED_HOT bool equal(Value a, Value b) {
  return (a.significand | b.significand) == 0 ||
         (a.sign == b.sign && a.exponent == b.exponent && a.significand == b.significand);
}

FAST_PATH_EXTENDED_HOT Value widenBinary64(double value) {
  const auto encoded = std::bit_cast<uint64_t>(value);
  const auto sign = static_cast<uint32_t>(encoded >> 32) & signMask;
  const auto exponent = static_cast<uint32_t>(encoded >> 52) & 0x7ff;
  if (exponent - 1 < 0x7fe) [[likely]]
    return {integerBit | (encoded << 11), sign, static_cast<int32_t>(exponent) + binary64ExponentOffset};
  return {0, sign, (encoded << 1) == 0 ? zeroExponent : unusualExponent};
}

// For a value of binary64 precision in the binary64 range, or a zero: the
// integer bit carries into the exponent field.
FAST_PATH_EXTENDED_HOT double toBinary64(Value value) {
  const auto exponentField =
      static_cast<uint64_t>(static_cast<std::int64_t>(value.exponent) - (binary64ExponentOffset + 1));
  return std::bit_cast<double>((static_cast<uint64_t>(value.sign) << 32) |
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
    return FastPathExtended({value_.significand, 0, value_.exponent});
  }

  FAST_PATH_EXTENDED_HOT bool isUnusual() const { return value_.exponent == fast_path_detail::unusualExponent; }

  // Zeros and normal numbers as they are; anything else unusual.
  static FastPathExtended fromSoft(SoftExtended soft) {
    using namespace fast_path_detail;
    const ExtendedBits encoded = soft.bits();
    const uint32_t sign = static_cast<uint32_t>(encoded.signExponent & 0x8000) << 16;
    const auto exponent = static_cast<int32_t>(encoded.signExponent & maxExponent);
    if (exponent == 0 && encoded.significand == 0) return FastPathExtended({0, sign, zeroExponent});
    if (inExtendedRange(exponent) && (encoded.significand >> 63) != 0)
      return FastPathExtended({encoded.significand, sign, exponent});
    return FastPathExtended({0, sign, unusualExponent});
  }
  // For a value that is not unusual.
  SoftExtended toSoft() const {
    using namespace fast_path_detail;
    const auto sign = static_cast<std::uint16_t>(value_.sign >> 16);
    if (value_.exponent == zeroExponent) return SoftExtended::fromBits({sign, 0});
    return SoftExtended::fromBits({static_cast<std::uint16_t>(sign | value_.exponent), value_.significand});
  }

  friend FAST_PATH_EXTENDED_HOT FastPathExtended operator+(FastPathExtended p, FastPathExtended q) {
    return FastPathExtended(fast_path_detail::add(p.value_, q.value_, 0));
  }
  friend FAST_PATH_EXTENDED_HOT FastPathExtended operator-(FastPathExtended p, FastPathExtended q) {
    return FastPathExtended(fast_path_detail::add(p.value_, q.value_, fast_path_detail::signMask));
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
    return FastPathExtended(fast_path_detail::add<Precision::binary64>(p.value_, q.value_, fast_path_detail::signMask));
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
  FAST_PATH_EXTENDED_HOT explicit FastPathExtended(soft_extended_detail::Value value) : value_(value) {}

  soft_extended_detail::Value value_{0, 0, fast_path_detail::zeroExponent};
};

template <>
struct ExtendedTraits<FastPathExtended> {
  static constexpr const char* name = "software, fast path";
  static constexpr bool widensForFree = false;
  static void prepare() {}
};

}  // namespace arithmetic

#undef FAST_PATH_EXTENDED_HOT
