#pragma once
// The operations on held values: add (negateB turning it into a subtraction),
// multiply and divide, each rounded once by roundAndPack to the precision it
// is given. Each has a fast path for two normal operands, inlined, and its
// special cases (zeros, infinities, NaNs, denormals, refused encodings) out
// of line with their rounding; the *Finite functions are the fast paths
// alone, which the in-range operations call with a FlaggedRange (the
// addition through addInRange, the same bits in a form of its own).
// Part of SoftExtended: include arithmetic/soft_extended.h.
#include <cstdint>
#include <utility>

#include "arithmetic/extended_bits.h"
#include "arithmetic/soft_extended_rounding.h"
#include "arithmetic/soft_extended_value.h"

namespace arithmetic {

namespace soft_extended_detail {

using std::int32_t;
using std::uint32_t;
using std::uint64_t;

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
SOFT_EXTENDED_HOT Unrounded addMagnitudes(ValueIn a, ValueIn b) {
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

// Exponents at most one apart, shift being one more than their distance:
// any number of bits may cancel, and the difference is exact in 128 bits.
// Both sit one bit below the top, larger being the larger magnitude; low
// keeps at most the one bit of smaller shifted out.
SOFT_EXTENDED_HOT Unrounded differenceNear(uint32_t sign, int32_t largerExponent, uint64_t larger, uint64_t smaller,
                                           uint32_t shift) {
  const uint64_t smallerLow = smaller << (64 - shift);
  const uint64_t largerLow = larger << 63;
  const uint64_t low = largerLow - smallerLow;
  const uint64_t high = (larger >> 1) - (smaller >> shift) - (largerLow < smallerLow);
  if (high == 0) [[unlikely]] {
    if (low == 0) return {0, exactZeroExponent, 0, 0};
    return {sign, largerExponent - 63 - leadingZeros(low), low << leadingZeros(low), 0};
  }
  const int normalise = leadingZeros(high);
  // (x >> 1) >> (63 - n) is x >> (64 - n) without the shift by 64 at n = 0.
  return {sign, largerExponent + 1 - normalise, (high << normalise) | ((low >> 1) >> (63 - normalise)),
          low << normalise};
}

// Two or more places apart, smaller (aligned) is below a quarter of larger:
// at most the top bit cancels.
SOFT_EXTENDED_HOT Unrounded differenceFar(uint32_t sign, int32_t largerExponent, uint64_t larger, Wide smaller) {
  const uint64_t low = 0 - smaller.low;
  const uint64_t high = larger - smaller.high - static_cast<uint64_t>(smaller.low != 0);
  if ((high >> 63) == 0) return {sign, largerExponent - 1, (high << 1) | (low >> 63), low << 1};
  return {sign, largerExponent, high, low};
}

SOFT_EXTENDED_HOT Unrounded subtractNear(ValueIn a, ValueIn b) {
  const bool aFirst = a.exponent > b.exponent || (a.exponent == b.exponent && a.significand >= b.significand);
  const int32_t largerExponent = aFirst ? a.exponent : b.exponent;
  const uint32_t shift = 1 + static_cast<uint32_t>(largerExponent - (aFirst ? b.exponent : a.exponent));
  return differenceNear(aFirst ? a.sign : b.sign, largerExponent, aFirst ? a.significand : b.significand,
                        aFirst ? b.significand : a.significand, shift);
}

// Opposite signs: the smaller magnitude is taken from the larger.
SOFT_EXTENDED_HOT Unrounded subtractMagnitudes(ValueIn a, ValueIn b) {
  const bool aFirst = a.exponent > b.exponent;
  const int32_t largerExponent = aFirst ? a.exponent : b.exponent;
  const auto distance = static_cast<uint32_t>(largerExponent - (aFirst ? b.exponent : a.exponent));
  if (distance <= 1) return subtractNear(a, b);
  return differenceFar(aFirst ? a.sign : b.sign, largerExponent, aFirst ? a.significand : b.significand,
                       alignSmaller(aFirst ? b.significand : a.significand, distance));
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value addFinite(ValueIn a, ValueIn b, Range range = {}) {
  const Unrounded sum = a.sign == b.sign ? addMagnitudes(a, b) : subtractMagnitudes(a, b);
  return roundAndPack<precision>(sum.sign, sum.exponent, sum.significand, sum.roundingBits, range);
}

// The in-range addition: addFinite's bits, on operands put in order of
// exponent by one branch that swaps them, so that nothing after it selects;
// each site sees much the same operands every step, so the swap predicts
// well. Clang made each `aFirst ? a : b` of addFinite a conditional move on
// the chain (155 a step). The sign is tested once, first: with the alignment
// shared by the same-sign and the far paths behind a second test of it, Clang
// 14's step took 128 instructions more (clang-19 79, GCC 12 about 170). The
// near subtraction orders equal exponents by significand itself.
template <Precision precision>
SOFT_EXTENDED_HOT Value addInRange(ValueIn a, ValueIn b, FlaggedRange range) {
  uint64_t larger = a.significand;
  uint64_t smaller = b.significand;
  int32_t exponent = a.exponent;
  uint32_t sign = a.sign;
  auto distance = static_cast<uint32_t>(a.exponent - b.exponent);
  if (a.exponent < b.exponent) {
    larger = b.significand;
    smaller = a.significand;
    exponent = b.exponent;
    sign = b.sign;
    distance = 0 - distance;
#if defined(__clang__)
    // Clang would make the swap five conditional moves again. GCC 12 keeps
    // it a branch; with the asm its step took 40 instructions more and ran
    // 4% slower than with addFinite (without, 3-4% faster), its limits case
    // 11% slower.
    __asm__("" : "+r"(larger), "+r"(smaller), "+r"(exponent), "+r"(sign), "+r"(distance));
#endif
  }
  Unrounded sum;
  if (a.sign == b.sign) {
    const Wide aligned = alignSmaller(smaller, distance);
    uint64_t total;
    if (addCarries(larger, aligned.high, total)) {
#if defined(__clang__)
      // No fold of the bit shifted out of low: a carry needs aligned.high
      // nonzero, so a distance below 64, where low is smaller << (64 -
      // distance) with its lowest bit clear. clang-19's step ran 5% faster
      // without it, Clang 14's 2%; GCC 12's 2% slower, though 18
      // instructions shorter.
      sum = {sign, exponent + 1, integerBit | (total >> 1), (total << 63) | (aligned.low >> 1)};
#else
      sum = {sign, exponent + 1, integerBit | (total >> 1), (total << 63) | (aligned.low >> 1) | (aligned.low & 1)};
#endif
    } else {
      sum = {sign, exponent, total, aligned.low};
    }
  } else if (distance > 1) {
    sum = differenceFar(sign, exponent, larger, alignSmaller(smaller, distance));
  } else {
    // Equal exponents leave the order of the significands to settle: a
    // third of these subtractions.
    if (distance == 0 && larger < smaller) {
      std::swap(larger, smaller);
      sign ^= signMask;
    }
    sum = differenceNear(sign, exponent, larger, smaller, 1 + distance);
  }
  return roundAndPack<precision>(sum.sign, sum.exponent, sum.significand, sum.roundingBits, range);
}

// The out-of-line paths take their operands field by field: passed as Values,
// GCC 12 packs sign and exponent into one register on the fast path as well.
SOFT_EXTENDED_COLD inline Value addSpecial(uint64_t significandA, uint32_t rawSignA, int32_t exponentA,
                                           uint64_t significandB, uint32_t rawSignB, int32_t exponentB,
                                           uint32_t negateB) {
  // This opening is repeated on purpose in multiplySpecial and divideSpecial:
  // shared, it made the step 4-7% slower.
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
SOFT_EXTENDED_HOT Value add(ValueIn a, ValueIn b, uint32_t negateB) {
  if (bothNormal(a, b)) [[likely]]
    return addFinite<precision>(a, {b.significand, b.sign ^ negateB, b.exponent});
  // Adding a zero to a normal number is exact and frequent enough (sums
  // started at 0, terms that underflow) to skip the general special-case code.
  if (isZero(b) && a.exponent < nonNormal) return finish<precision>(a);
  if (isZero(a) && b.exponent < nonNormal) return finish<precision>({b.significand, b.sign ^ negateB, b.exponent});
  return SOFT_EXTENDED_COPIED(
      addRare<precision>(a.significand, a.sign, a.exponent, b.significand, b.sign, b.exponent, negateB));
}

// The in-range product rounded to extended. Below two the product's exponent
// is the sum, from two the sum plus one, and the rounding may carry once
// more: a sum in 1..maxExponent - 3 leaves the result normal, and one test of
// the sum, taken beside the multiplication, covers the carry too. The few
// sums at the edges whose product would still be normal are reported as
// well, which only has the block done again.
template <typename Range>
SOFT_EXTENDED_HOT Value multiplyInRange(ValueIn a, ValueIn b, Range range) {
  const uint32_t sign = a.sign ^ b.sign;
  const int32_t exponent = a.exponent + b.exponent - exponentBias;
  if (static_cast<uint32_t>(exponent - 1) >= maxExponent - 3) [[unlikely]]
    return range.report(sign);
  const Wide product = multiplyWide(a.significand, b.significand);
#if SOFT_EXTENDED_HAS_INT128 && defined(__x86_64__)
  uint64_t high = product.high;
  uint64_t low = product.low;
  int32_t productExponent = exponent + 1;
  // Below two, shifted left by one, add and adc. A branch, which each site
  // predicts well: shifted by a count from the top bit (setns, shld, shl),
  // the step ran 3% slower with GCC 12 and 2% with Clang 14 than the select
  // form, though 34 instructions shorter.
  if ((high >> 63) == 0) {
    __asm__("addq %[low], %[low]\n\tadcq %[high], %[high]" : [high] "+r"(high), [low] "+r"(low) : : "cc");
    productExponent = exponent;
  }
  // The last bit into the carry flag, then adc of half minus one, adc of
  // the carry, and a jump on its carry: from the flag of addCarries GCC 12
  // makes a setb, a movzbl and an add, from a flag output a setb and a test.
  __asm__ goto("btq $0, %[high]\n\tadcq %[halfLess1], %[low]\n\tadcq $0, %[high]\n\tjc %l[carried]"
               : [high] "+r"(high), [low] "+r"(low)
               : [halfLess1] "r"(integerBit - 1)
               : "cc"
               : carried);
  return {high, sign, productExponent};
carried:
  return {integerBit, sign, productExponent + 1};
#else
  const bool belowTwo = (product.high >> 63) == 0;
  const uint64_t high = belowTwo ? (product.high << 1) | (product.low >> 63) : product.high;
  const uint64_t low = belowTwo ? product.low << 1 : product.low;
  const int32_t productExponent = exponent + 1 - static_cast<int32_t>(belowTwo);
  uint64_t rounded;
  if (addCarries(high, roundUpToNearestEven(high, low), rounded)) [[unlikely]]
    return {integerBit, sign, productExponent + 1};
  return {rounded, sign, productExponent};
#endif
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value multiplyFinite(ValueIn a, ValueIn b, Range range = {}) {
  if constexpr (Range::flags && precision == Precision::extended) return multiplyInRange(a, b, range);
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
  // addSpecial's opening, repeated on purpose: shared, it made the step 4-7% slower.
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
SOFT_EXTENDED_HOT Value multiply(ValueIn a, ValueIn b) {
  if (bothNormal(a, b)) [[likely]]
    return multiplyFinite<precision>(a, b);
  return SOFT_EXTENDED_COPIED(
      multiplyRare<precision>(a.significand, a.sign, a.exponent, b.significand, b.sign, b.exponent));
}

template <Precision precision, typename Range = ComputedRange>
SOFT_EXTENDED_HOT Value divideFinite(ValueIn a, ValueIn b, Range range = {}) {
  // Halve the dividend when its significand is not below the divisor's, so
  // the quotient has exactly 64 bits and one division gives all of them.
  const uint64_t dividend = a.significand;
  const uint64_t divisor = b.significand;
  const uint64_t halve = dividend >= divisor;
  uint64_t remainder;
  const uint64_t quotient = divideWide(dividend >> halve, (dividend & halve) << 63, divisor, remainder);
  const int32_t exponent = a.exponent - b.exponent + exponentBias - 1 + static_cast<int32_t>(halve);
#if defined(__clang__)
  // The common case of roundAndPack's in-range binary64 rounding first, the
  // rounding bits after it: Clang computed them before the branch (eight
  // instructions), and its steps ran 8% (Clang 14) and 13% (clang-19)
  // faster without them. GCC already leaves them to the rare path.
  if constexpr (Range::flags && precision == Precision::binary64) {
    uint64_t halfUp;
    if (isNormalBinary64(exponent) && !addCarries(quotient, 0x400, halfUp) && ((halfUp + 1) & 0x7fe) != 0) [[likely]]
      return {halfUp & ~uint64_t{0x7ff}, a.sign ^ b.sign, exponent};
  }
#endif
  // The remainder against half the divisor tells below, at or above half an
  // ulp; comparing with divisor - remainder avoids overflowing 2 * remainder.
  const uint64_t rest = divisor - remainder;
  const uint64_t roundingBits =
      (static_cast<uint64_t>(remainder >= rest) << 63) | static_cast<uint64_t>((remainder != 0) & (remainder != rest));
  return roundAndPack<precision>(a.sign ^ b.sign, exponent, quotient, roundingBits, range);
}

SOFT_EXTENDED_COLD inline Value divideSpecial(uint64_t significandA, uint32_t signA, int32_t exponentA,
                                              uint64_t significandB, uint32_t signB, int32_t exponentB) {
  // addSpecial's opening, repeated on purpose: shared, it made the step 4-7% slower.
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
SOFT_EXTENDED_HOT Value divide(ValueIn a, ValueIn b) {
  if (bothNormal(a, b)) [[likely]]
    return divideFinite<precision>(a, b);
  return SOFT_EXTENDED_COPIED(
      divideRare<precision>(a.significand, a.sign, a.exponent, b.significand, b.sign, b.exponent));
}

}  // namespace soft_extended_detail

}  // namespace arithmetic
