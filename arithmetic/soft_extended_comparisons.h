#pragma once
// The comparisons of held values: less, lessOrEqual and equal compare exact
// values, as the x87 does; a NaN or an encoding the x87 refuses makes them
// false, and the two zeros are equal. Two normal operands are compared by
// their fields, inline; any other pair by its encodings, out of line.
// Part of SoftExtended: include arithmetic/soft_extended.h.
#include <cstdint>

#include "arithmetic/extended_bits.h"
#include "arithmetic/soft_extended_value.h"

namespace arithmetic {

namespace soft_extended_detail {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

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
SOFT_EXTENDED_HOT bool lessNormal(ValueIn a, ValueIn b) {
  if (a.sign != b.sign) return a.sign != 0;
  const Value& lower = a.sign != 0 ? b : a;
  const Value& upper = a.sign != 0 ? a : b;
  return lower.exponent < upper.exponent || (lower.exponent == upper.exponent && lower.significand < upper.significand);
}

SOFT_EXTENDED_HOT bool less(ValueIn a, ValueIn b) {
  if (bothNormal(a, b)) [[likely]]
    return lessNormal(a, b);
  return lessSpecial(encode(a), encode(b));
}

SOFT_EXTENDED_HOT bool lessOrEqual(ValueIn a, ValueIn b) {
  if (bothNormal(a, b)) [[likely]]
    return !lessNormal(b, a);
  return lessOrEqualSpecial(encode(a), encode(b));
}

SOFT_EXTENDED_HOT bool equal(ValueIn a, ValueIn b) {
  if (bothNormal(a, b)) [[likely]]
    return a.sign == b.sign && a.exponent == b.exponent && a.significand == b.significand;
  return equalSpecial(encode(a), encode(b));
}

}  // namespace soft_extended_detail

}  // namespace arithmetic
