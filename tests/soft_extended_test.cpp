// SoftExtended against exact expected bits, and, where long double is the x87
// format, against the hardware over generated operands.
#include "arithmetic/soft_extended.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic/platform.h"
#if RECURRENCE_HAS_X87_EXTENDED
#include "arithmetic/hardware_extended.h"
#endif

namespace {

using arithmetic::ExtendedBits;
using arithmetic::SoftExtended;

constexpr ExtendedBits bitsOf(std::uint16_t signExponent, std::uint64_t significand) {
  return {signExponent, significand};
}

std::string hex(ExtendedBits value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", value.signExponent,
                static_cast<unsigned long long>(value.significand));
  return text;
}

std::string hex(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

// Named encodings.
constexpr ExtendedBits one = bitsOf(0x3fff, 0x8000000000000000);
constexpr ExtendedBits half = bitsOf(0x3ffe, 0x8000000000000000);
constexpr ExtendedBits oneAndUlp = bitsOf(0x3fff, 0x8000000000000001);
constexpr ExtendedBits belowOne = bitsOf(0x3ffe, 0xffffffffffffffff);
constexpr ExtendedBits halfUlpOfOne = bitsOf(0x3fbf, 0x8000000000000000);  // 2^-64
constexpr ExtendedBits positiveZero = bitsOf(0x0000, 0);
constexpr ExtendedBits negativeZero = bitsOf(0x8000, 0);
constexpr ExtendedBits positiveInfinity = bitsOf(0x7fff, 0x8000000000000000);
constexpr ExtendedBits negativeInfinity = bitsOf(0xffff, 0x8000000000000000);
constexpr ExtendedBits defaultNaN = bitsOf(0xffff, 0xc000000000000000);
constexpr ExtendedBits largestFinite = bitsOf(0x7ffe, 0xffffffffffffffff);
constexpr ExtendedBits smallestNormal = bitsOf(0x0001, 0x8000000000000000);
constexpr ExtendedBits smallestDenormal = bitsOf(0x0000, 0x0000000000000001);
constexpr ExtendedBits largestDenormal = bitsOf(0x0000, 0x7fffffffffffffff);
constexpr ExtendedBits quietNaN1 = bitsOf(0x7fff, 0xc000000000000001);
constexpr ExtendedBits quietNaN2 = bitsOf(0x7fff, 0xc000000000000002);
constexpr ExtendedBits negativeQuietNaN1 = bitsOf(0xffff, 0xc000000000000001);
constexpr ExtendedBits signallingNaN1 = bitsOf(0x7fff, 0x8000000000000001);
constexpr ExtendedBits signallingNaN2 = bitsOf(0x7fff, 0x8000000000000002);
constexpr ExtendedBits negativeSignallingNaN1 = bitsOf(0xffff, 0x8000000000000001);
constexpr ExtendedBits unnormalOne = bitsOf(0x3fff, 0x4000000000000000);
constexpr ExtendedBits pseudoInfinity = bitsOf(0x7fff, 0);
constexpr ExtendedBits pseudoDenormal = bitsOf(0x0000, 0x8000000000000001);

struct ArithmeticCase {
  char operation;
  ExtendedBits left;
  ExtendedBits right;
  ExtendedBits expected;
  const char* what;
};

template <class Number>
Number apply(char operation, Number left, Number right) {
  switch (operation) {
    case '+':
      return left + right;
    case '-':
      return left - right;
    case '*':
      return left * right;
    default:
      return left / right;
  }
}

TEST(SoftExtendedTable, Arithmetic) {
  const ArithmeticCase cases[] = {
      {'+', one, halfUlpOfOne, one, "tie at the 64th bit, even stays"},
      {'+', oneAndUlp, halfUlpOfOne, bitsOf(0x3fff, 0x8000000000000002), "tie at the 64th bit, odd rounds up"},
      {'+', one, bitsOf(0x3fbf, 0x8000000000000001), oneAndUlp, "just above the tie"},
      {'-', oneAndUlp, bitsOf(0x3fbf, 0x8000000000000001), one, "just below the tie from above"},
      {'+', bitsOf(0x3fff, 0xffffffffffffffff), halfUlpOfOne, bitsOf(0x4000, 0x8000000000000000),
       "round-up carries into the exponent"},
      {'+', largestFinite, bitsOf(0x7fbe, 0x8000000000000000), positiveInfinity, "carry overflows to infinity"},
      {'*', largestFinite, bitsOf(0xc000, 0x8000000000000000), negativeInfinity, "product overflows"},
      {'-', one, belowOne, halfUlpOfOne, "cancellation of 64 bits is exact"},
      {'-', one, bitsOf(0x3fbe, 0xc000000000000000), belowOne, "borrow across the binade, 3/4 ulp"},
      {'-', one, bitsOf(0x3fbe, 0x8000000000000000), one, "borrow across the binade, tie to even"},
      {'-', bitsOf(0x3fff, 0xc000000000000000), bitsOf(0x3fff, 0xc000000000000000), positiveZero, "x - x is +0"},
      {'-', bitsOf(0xbfff, 0xc000000000000000), bitsOf(0xbfff, 0xc000000000000000), positiveZero, "-x - -x is +0"},
      {'+', negativeZero, negativeZero, negativeZero, "-0 + -0"},
      {'+', positiveZero, negativeZero, positiveZero, "+0 + -0"},
      {'-', negativeZero, positiveZero, negativeZero, "-0 - +0"},
      {'*', negativeZero, one, negativeZero, "-0 * 1"},
      {'/', one, negativeZero, negativeInfinity, "division by -0"},
      {'/', bitsOf(0xbfff, 0x8000000000000000), positiveZero, negativeInfinity, "-1 / 0"},
      {'/', one, negativeInfinity, negativeZero, "1 / -inf"},
      {'-', positiveInfinity, positiveInfinity, defaultNaN, "inf - inf"},
      {'*', positiveZero, negativeInfinity, defaultNaN, "0 * inf"},
      {'/', negativeZero, positiveZero, defaultNaN, "0 / 0"},
      {'/', positiveInfinity, negativeInfinity, defaultNaN, "inf / inf"},
      {'/', one, bitsOf(0x4000, 0xc000000000000000), bitsOf(0x3ffd, 0xaaaaaaaaaaaaaaab), "1/3 rounds up"},
      {'/', bitsOf(0x4000, 0x8000000000000000), bitsOf(0x4000, 0xc000000000000000), bitsOf(0x3ffe, 0xaaaaaaaaaaaaaaab),
       "2/3, dividend significand below divisor"},
      {'*', oneAndUlp, oneAndUlp, bitsOf(0x3fff, 0x8000000000000002), "(1+u)^2 drops u^2"},
      {'-', bitsOf(0x0001, 0x8000000000000001), smallestNormal, smallestDenormal, "exact denormal difference"},
      {'+', largestDenormal, smallestDenormal, smallestNormal, "denormals sum to the smallest normal"},
      {'*', smallestDenormal, half, positiveZero, "half the smallest denormal ties to zero"},
      {'*', bitsOf(0x0000, 3), half, bitsOf(0x0000, 2), "1.5 denormal steps tie to even"},
      {'*', smallestNormal, belowOne, smallestNormal, "denormal rounding up into the normal range"},
      {'/', smallestNormal, bitsOf(0x4000, 0xc000000000000000), bitsOf(0x0000, 0x2aaaaaaaaaaaaaab),
       "denormal quotient rounded at its own precision"},
      {'*', bitsOf(0x2001, 0x8000000000000000), bitsOf(0x1fc2, 0xc000000000000000), bitsOf(0x0000, 0x0000000000000006),
       "product far below the normal range keeps its few bits"},
      {'+', pseudoDenormal, positiveZero, bitsOf(0x0001, 0x8000000000000001), "a pseudo-denormal reads as exponent 1"},
      {'+', quietNaN1, quietNaN2, quietNaN2, "two NaNs: larger significand"},
      {'+', quietNaN2, quietNaN1, quietNaN2, "two NaNs: larger significand, either order"},
      {'*', negativeQuietNaN1, quietNaN1, quietNaN1, "equal significands: the positive NaN"},
      {'/', quietNaN1, negativeQuietNaN1, quietNaN1, "equal significands: the positive NaN, either order"},
      {'+', signallingNaN2, quietNaN1, quietNaN1, "a quiet NaN wins over a signalling one"},
      {'+', signallingNaN1, signallingNaN2, quietNaN2, "two signalling NaNs: larger, quietened"},
      {'-', negativeSignallingNaN1, signallingNaN1, quietNaN1, "equal signalling NaNs: positive, quietened"},
      {'*', signallingNaN1, one, quietNaN1, "a signalling NaN comes back quietened"},
      {'-', one, negativeQuietNaN1, negativeQuietNaN1, "subtraction keeps the sign of a NaN subtrahend"},
      {'-', positiveInfinity, negativeQuietNaN1, negativeQuietNaN1, "a NaN beats an infinity"},
      {'*', positiveZero, quietNaN1, quietNaN1, "a NaN beats an invalid 0 * NaN"},
      {'+', unnormalOne, one, defaultNaN, "an unnormal operand is invalid"},
      {'+', quietNaN1, unnormalOne, defaultNaN, "an unnormal is invalid even next to a NaN"},
      {'*', pseudoInfinity, one, defaultNaN, "a pseudo-infinity is invalid"},
  };
  for (const ArithmeticCase& test : cases) {
    const ExtendedBits soft =
        apply(test.operation, SoftExtended::fromBits(test.left), SoftExtended::fromBits(test.right)).bits();
    EXPECT_EQ(hex(soft), hex(test.expected)) << test.what;
#if RECURRENCE_HAS_X87_EXTENDED
    using arithmetic::HardwareExtended;
    const ExtendedBits hardware =
        apply(test.operation, HardwareExtended::fromBits(test.left), HardwareExtended::fromBits(test.right)).bits();
    EXPECT_EQ(hex(hardware), hex(test.expected)) << "the table is wrong about the x87: " << test.what;
#endif
  }
}

TEST(SoftExtendedTable, WideningAndNarrowing) {
  struct Widening {
    std::uint64_t binary64;
    ExtendedBits expected;
  };
  const Widening widenings[] = {
      {0x3ff0000000000000, one},
      {0x8000000000000000, negativeZero},
      {0x0000000000000001, bitsOf(0x3bcd, 0x8000000000000000)},  // smallest subnormal, normalised
      {0x800fffffffffffff, bitsOf(0xbc00, 0xfffffffffffff000)},  // largest subnormal
      {0x7fefffffffffffff, bitsOf(0x43fe, 0xfffffffffffff800)},
      {0xfff0000000000000, negativeInfinity},
      {0x7ff0000000000001, bitsOf(0x7fff, 0xc000000000000800)},  // signalling: quietened, fraction moved up
      {0xfff4000000000001, bitsOf(0xffff, 0xe000000000000800)},
  };
  for (const Widening& test : widenings) {
    EXPECT_EQ(hex(SoftExtended(std::bit_cast<double>(test.binary64)).bits()), hex(test.expected))
        << std::hex << test.binary64;
  }

  struct Narrowing {
    ExtendedBits extended;
    std::uint64_t expected;
    const char* what;
  };
  const Narrowing narrowings[] = {
      {bitsOf(0x3fff, 0x8000000000000400), 0x3ff0000000000000, "half-way, even stays"},
      {bitsOf(0x3fff, 0x8000000000000c00), 0x3ff0000000000002, "half-way, odd rounds up"},
      {bitsOf(0x3fff, 0x8000000000000401), 0x3ff0000000000001, "just above half-way"},
      {bitsOf(0xbfff, 0xffffffffffffffff), 0xc000000000000000, "carry into the exponent"},
      {bitsOf(0x43fe, 0xfffffffffffffbff), 0x7fefffffffffffff, "just below overflow"},
      {bitsOf(0x43fe, 0xfffffffffffffc00), 0x7ff0000000000000, "half-way above the largest double overflows"},
      {bitsOf(0x4400, 0x8000000000000000), 0x7ff0000000000000, "beyond the binary64 range"},
      {bitsOf(0x3bcc, 0x8000000000000000), 0x0000000000000000, "half the smallest subnormal ties to zero"},
      {bitsOf(0x3bcc, 0x8000000000000001), 0x0000000000000001, "just above that half"},
      {bitsOf(0x3bcd, 0xc000000000000000), 0x0000000000000002, "1.5 subnormal steps tie to even"},
      {bitsOf(0xbc00, 0xfffffffffffff800), 0x8010000000000000, "subnormal rounding up to the smallest normal"},
      {bitsOf(0x3c00, 0x8000000000000fff), 0x0008000000000001, "subnormal rounding"},
      {smallestDenormal, 0x0000000000000000, "extended denormals are far below binary64"},
      {bitsOf(0xffff, 0xc0000000000007ff), 0xfff8000000000000, "NaN: low 11 bits dropped, sign kept"},
      {bitsOf(0x7fff, 0x8000000000001001), 0x7ff8000000000002, "signalling NaN: top fraction bits kept, quietened"},
      {unnormalOne, 0xfff8000000000000, "an unnormal is invalid"},
      {pseudoDenormal, 0x0000000000000000, "a pseudo-denormal is tiny"},
  };
  for (const Narrowing& test : narrowings) {
    const SoftExtended value = SoftExtended::fromBits(test.extended);
    EXPECT_EQ(hex(value.toBinary64()), hex(std::bit_cast<double>(test.expected))) << test.what;
    EXPECT_EQ(hex(value.roundedToBinary64().bits()), hex(SoftExtended(std::bit_cast<double>(test.expected)).bits()))
        << "held in extended: " << test.what;
#if RECURRENCE_HAS_X87_EXTENDED
    EXPECT_EQ(hex(arithmetic::HardwareExtended::fromBits(test.extended).toBinary64()),
              hex(std::bit_cast<double>(test.expected)))
        << "the table is wrong about the x87: " << test.what;
#endif
  }
}

// Rounding the exact 1 + 2^-53 + 2^-80 first to 64 bits lands on a binary64
// half-way point, so the two roundings give 1, not the nearest binary64.
TEST(SoftExtendedTable, RoundsToBinary64FromTheRoundedExtendedValue) {
  const SoftExtended sum = SoftExtended(1.0) + SoftExtended(0x1p-53) + SoftExtended(0x1p-80);
  EXPECT_EQ(hex(sum.bits()), hex(bitsOf(0x3fff, 0x8000000000000400)));
  EXPECT_EQ(sum.toBinary64(), 1.0);
}

TEST(SoftExtendedTable, Comparisons) {
  struct Comparison {
    ExtendedBits left;
    ExtendedBits right;
    const char* expected;  // >, >=, <, <=, == as 0/1
  };
  const Comparison cases[] = {
      {positiveZero, negativeZero, "01011"},
      {oneAndUlp, one, "11000"},
      {bitsOf(0xbfff, 0x8000000000000000), bitsOf(0xbfff, 0x8000000000000001), "11000"},
      {negativeInfinity, largestFinite, "00110"},
      {smallestDenormal, negativeZero, "11000"},
      {bitsOf(0x8000, 1), positiveZero, "00110"},
      {pseudoDenormal, bitsOf(0x0001, 0x8000000000000001), "01011"},
      {pseudoDenormal, largestDenormal, "11000"},
      {one, quietNaN1, "00000"},
      {signallingNaN1, signallingNaN1, "00000"},
      {unnormalOne, unnormalOne, "00000"},
      {pseudoInfinity, one, "00000"},
  };
  for (const Comparison& test : cases) {
    const SoftExtended left = SoftExtended::fromBits(test.left);
    const SoftExtended right = SoftExtended::fromBits(test.right);
    const std::string results = {char('0' + (left > right)), char('0' + (left >= right)), char('0' + (left < right)),
                                 char('0' + (left <= right)), char('0' + (left == right))};
    EXPECT_EQ(results, test.expected) << hex(test.left) << " vs " << hex(test.right);
  }
}

#if defined(__SIZEOF_INT128__)
// The division of the significands on its own, against the compiler's
// 128-bit division, on every target: the hardware divq on x86-64, the two
// base 2^32 digits elsewhere (and in the portable build). Divisors and
// dividends at the digit estimate's edges, then random ones; the count is
// EXTENDED_DIFF_COUNT (2 * 10^5 by default).
TEST(SoftExtendedDivision, DivideWideAgreesWith128BitDivision) {
  __extension__ typedef unsigned __int128 Uint128;
  std::uint64_t state = 0x2545f4914f6cdd1d;
  const auto next = [&state] {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  };
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::uint64_t edges[] = {0,   1,       0xffffffff,         0x100000000,        0x7fffffffffffffff,
                                 top, top + 1, 0xffffffff00000000, 0xfffffffeffffffff, ~std::uint64_t{0}};
  const char* text = std::getenv("EXTENDED_DIFF_COUNT");
  const std::uint64_t count = text == nullptr || *text == '\0' ? 200000 : std::strtoull(text, nullptr, 10);
  std::uint64_t mismatches = 0;
  for (std::uint64_t i = 0; i < count + 1000; ++i) {
    // The first thousand pairs from the edges, their neighbours and their
    // top or bottom halves; then random ones.
    const bool edge = i < 1000;
    std::uint64_t divisor = top | (edge ? edges[i % 10] ^ (next() & 3) : next());
    if (edge && i % 3 == 0) divisor = top | (divisor & 0xffffffff00000000);
    std::uint64_t high =
        edge ? (i % 2 == 0 ? divisor - 1 - (next() & 7) : (divisor & 0xffffffff00000000) | (next() & 0xffffffff))
             : next();
    if (high >= divisor) high %= divisor;
    const std::uint64_t low = edge ? edges[(i / 10) % 10] : next();
    std::uint64_t remainder = 0;
    const std::uint64_t quotient = arithmetic::soft_extended_detail::divideWide(high, low, divisor, remainder);
    const Uint128 dividend = (static_cast<Uint128>(high) << 64) | low;
    if (quotient != static_cast<std::uint64_t>(dividend / divisor) ||
        remainder != static_cast<std::uint64_t>(dividend % divisor)) {
      if (++mismatches <= 10)
        ADD_FAILURE() << std::hex << high << ":" << low << " / " << divisor << ": " << quotient << " rem " << remainder;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << count + 1000 << " operand pairs";
}
#endif

// The in-range product tests the range once, on the sum of its operands'
// exponents: every sum whose product is normal whatever its significands
// must be kept, with the full product's bits; a product that is not normal
// must be reported. Sums at and beyond the edges, significands whose product
// lies just below two, at two and just below four.
TEST(SoftExtendedInRange, ProductsAtTheEdgesOfTheRange) {
  constexpr std::int32_t bias = 16383;
  const std::uint64_t top = std::uint64_t{1} << 63;
  const std::pair<std::uint64_t, std::uint64_t> significands[] = {
      {top, top}, {~std::uint64_t{0}, ~std::uint64_t{0}}, {0xb504f333f9de6484, 0xb504f333f9de6485}, {top, top | 1}};
  for (const std::int32_t sum : {-2, -1, 0, 1, 2, 0x7ffb, 0x7ffc, 0x7ffd, 0x7ffe, 0x7fff}) {
    for (const auto& [significandA, significandB] : significands) {
      const std::int32_t exponentA = (sum + bias) / 2, exponentB = sum + bias - exponentA;
      const SoftExtended a = SoftExtended::fromBits(bitsOf(static_cast<std::uint16_t>(exponentA), significandA));
      const SoftExtended b =
          SoftExtended::fromBits(bitsOf(static_cast<std::uint16_t>(0x8000 | exponentB), significandB));
      bool outOfRange = false;
      const SoftExtended fast = SoftExtended::InRange(outOfRange).multiply(a, b);
      const SoftExtended expected = a * b;
      const std::string what = hex(a.bits()) + " * " + hex(b.bits()) + ": full " + hex(expected.bits());
      if (sum >= 1 && sum <= 0x7ffc) {
        EXPECT_FALSE(outOfRange) << what;
      }
      if (!expected.isNormal()) {
        EXPECT_TRUE(outOfRange) << what;
      }
      if (!outOfRange) {
        EXPECT_EQ(hex(fast.bits()), hex(expected.bits())) << what;
      }
    }
  }
}

#if RECURRENCE_HAS_X87_EXTENDED

using arithmetic::HardwareExtended;

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  std::int32_t between(std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(below(static_cast<std::uint64_t>(high - low + 1)));
  }
  bool percent(unsigned chance) { return below(100) < chance; }

 private:
  std::uint64_t state_;
};

constexpr std::int32_t bias = 16383;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;

std::uint16_t signExponent(std::uint32_t sign, std::int32_t exponent) {
  return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(exponent));
}

struct OperandPair {
  ExtendedBits left;
  ExtendedBits right;
};

ExtendedBits widened(double value) { return HardwareExtended(value).bits(); }

// Generates operands of the classes where a rounding or special-value rule
// can go wrong, and pairs of operands whose exact result sits on or next to a
// rounding boundary. Results of earlier operations come back as operands.
class OperandGenerator {
 public:
  explicit OperandGenerator(std::uint64_t seed) : random_(seed) {}

  Random& random() { return random_; }

  void remember(ExtendedBits result) { recent_[recentCount_++ % recent_.size()] = result; }

  std::uint64_t significand() {
    switch (random_.below(5)) {
      case 0:  // few bits set
        return integerBit | (std::uint64_t{1} << random_.below(64)) | (std::uint64_t{1} << random_.below(64));
      case 1:  // all or nearly all bits set: carries when rounding up
        return random_.percent(30) ? ~std::uint64_t{0} : ~(std::uint64_t{1} << random_.below(63));
      case 2:  // a short significand, as from binary64 or a short product
        return integerBit | ((random_.next() >> 1) & ~((std::uint64_t{1} << random_.below(64)) - 1));
      default:
        return integerBit | random_.next();
    }
  }

  std::int32_t exponent() {
    switch (random_.below(6)) {
      case 0:
        return random_.between(0, 0x7ffe);
      case 1:
        return random_.between(0, 80);  // denormals and the bottom of the range
      case 2:
        return random_.between(0x7ffe - 80, 0x7ffe);
      case 3:  // near the binary64 subnormal and overflow boundaries
        return random_.percent(50) ? bias + random_.between(-1022 - 70, -1022 + 2) : bias + random_.between(1020, 1024);
      default:
        return bias + random_.between(-70, 70);
    }
  }

  std::uint32_t sign() { return random_.percent(50) ? 0x8000 : 0; }

  // A valid encoding: integer bit set for normal exponents; exponent 0 gives
  // denormals and, now and then, pseudo-denormals.
  ExtendedBits randomExtended() {
    const std::int32_t chosenExponent = exponent();
    std::uint64_t chosenSignificand = significand();
    if (chosenExponent == 0 && random_.percent(85)) chosenSignificand &= ~integerBit;
    return {signExponent(sign(), chosenExponent), chosenSignificand};
  }

  double randomBinary64() {
    std::uint64_t encoded = random_.next();
    switch (random_.below(6)) {
      case 0:  // uniform bits
        break;
      case 1:  // subnormal
        encoded &= 0x800fffffffffffff;
        if (random_.percent(50)) encoded &= ~((std::uint64_t{1} << random_.below(52)) - 1);
        break;
      case 2: {  // near 1, short fraction
        const std::uint64_t fractionMask =
            ((std::uint64_t{1} << 52) - 1) & ~((std::uint64_t{1} << random_.below(53)) - 1);
        encoded = (encoded & (std::uint64_t{1} << 63)) |
                  (static_cast<std::uint64_t>(1023 + random_.between(-40, 40)) << 52) | (random_.next() & fractionMask);
        break;
      }
      case 3: {
        static constexpr std::uint64_t specials[] = {
            0x0000000000000000, 0x0000000000000001, 0x000fffffffffffff, 0x0010000000000000, 0x7fefffffffffffff,
            0x7ff0000000000000, 0x7ff8000000000000, 0x7ff0000000000001, 0x7ff7ffffffffffff, 0x7fffffffffffffff,
            0x3ff0000000000000, 0x3fefffffffffffff, 0x3ff0000000000001};
        encoded = specials[random_.below(std::size(specials))] | (encoded & (std::uint64_t{1} << 63));
        break;
      }
      default:
        encoded = (encoded & 0x800fffffffffffff) | (static_cast<std::uint64_t>(1023 + random_.between(-80, 80)) << 52);
        break;
    }
    return std::bit_cast<double>(encoded);
  }

  ExtendedBits special() {
    const std::uint32_t chosenSign = sign();
    std::uint64_t payload = random_.next() >> random_.below(64);
    switch (random_.below(10)) {
      case 0:
        return {signExponent(chosenSign, 0), 0};
      case 1:
        return {signExponent(chosenSign, 0x7fff), integerBit};
      case 2:  // quiet NaN
        return {signExponent(chosenSign, 0x7fff), integerBit | (std::uint64_t{1} << 62) | payload};
      case 3:  // signalling NaN
        payload &= (std::uint64_t{1} << 62) - 1;
        return {signExponent(chosenSign, 0x7fff), integerBit | (payload == 0 ? 1 : payload)};
      case 4:
        return {signExponent(chosenSign, 0x7ffe), ~std::uint64_t{0}};
      case 5:
        return {signExponent(chosenSign, 1), integerBit};
      case 6:
        return {signExponent(chosenSign, 0), random_.percent(50) ? 1 : integerBit - 1};
      case 7:
        return widened(std::bit_cast<double>((chosenSign ? std::uint64_t{1} << 63 : 0) |
                                             (random_.percent(50) ? 0x7fefffffffffffff : 0x0010000000000000)));
      case 8:
        return {signExponent(chosenSign, 0x3fff), integerBit};
      default:
        return widened(std::bit_cast<double>((chosenSign ? std::uint64_t{1} << 63 : 0) | 1));
    }
  }

  ExtendedBits operand() {
    const std::uint64_t roll = random_.below(100);
    if (roll < 35) return randomExtended();
    if (roll < 75) return widened(randomBinary64());
    if (roll < 85 || recentCount_ == 0) return special();
    return recent_[random_.below(recentCount_ < recent_.size() ? recentCount_ : recent_.size())];
  }

  // A value at, or one step away from, a binary64 half-way point, in the
  // normal, subnormal and overflow ranges of binary64.
  ExtendedBits nearBinary64HalfWay() {
    std::int32_t binary64Exponent;
    switch (random_.below(3)) {
      case 0:
        binary64Exponent = random_.between(-66, 0);
        break;
      case 1:
        binary64Exponent = random_.between(0x7fd, 0x7ff);
        break;
      default:
        binary64Exponent = random_.between(1, 0x7fe);
        break;
    }
    const std::int32_t dropped = binary64Exponent >= 1 ? 11 : 12 - binary64Exponent;
    const std::uint64_t halfStep = std::uint64_t{1} << (dropped > 64 ? 63 : dropped - 1);
    std::uint64_t kept = significand();
    kept = dropped >= 64 ? 0 : (kept >> dropped) << dropped;
    const std::uint64_t offset = halfStep + static_cast<std::uint64_t>(random_.between(-1, 1));
    return {signExponent(sign(), binary64Exponent + bias - 1023), kept | offset | integerBit};
  }

  OperandPair pair(char operation) {
    const std::uint64_t roll = random_.below(100);
    if (roll < 35) return {operand(), operand()};
    if (roll < 50) {
      // Near each other: cancellation, equality, neighbouring exponents.
      const ExtendedBits a = random_.percent(50) ? randomExtended() : widened(randomBinary64());
      ExtendedBits b = a;
      const std::int32_t exponentA = a.signExponent & 0x7fff;
      if (exponentA > 2 && exponentA < 0x7ffd)
        b.signExponent = static_cast<std::uint16_t>(b.signExponent + random_.between(-1, 1));
      b.significand += static_cast<std::uint64_t>(random_.between(-3, 3)) << random_.below(64);
      b.significand |= (b.signExponent & 0x7fff) != 0 ? integerBit : 0;
      if (random_.percent(50)) b.signExponent ^= 0x8000;
      return {a, b};
    }
    if (roll < 70) return onRoundingBoundary(operation);
    if (roll < 85) return resultNearRangeLimits(operation);
    const ExtendedBits a = nearBinary64HalfWay();
    return random_.percent(50) ? OperandPair{a, operand()} : OperandPair{a, {signExponent(sign(), bias), integerBit}};
  }

  // Operands of a result rounded to extended and then to binary64 where the
  // two roundings can differ from one: exact results at or next to a binary64
  // half-way point with a tie or near-tie at the 64th bit below it, in the
  // normal, subnormal and overflow ranges of binary64.
  OperandPair pairNearDoubleRounding(char operation) {
    if (operation == '+' || operation == '-') {
      const ExtendedBits a = nearBinary64HalfWay();
      const std::int32_t exponentB = (a.signExponent & 0x7fff) - random_.between(60, 72);
      if (exponentB < 1) return {a, operand()};
      const ExtendedBits b = {signExponent(sign(), exponentB), random_.percent(40) ? integerBit : significand()};
      return random_.percent(50) ? OperandPair{a, b} : OperandPair{b, a};
    }
    // As in onRoundingBoundary, the dividend is the top 64 bits of the
    // divisor times a 65-bit quotient, here one whose bits below binary64
    // precision sit at or next to half-way.
    std::int32_t binary64Exponent;
    switch (random_.below(3)) {
      case 0:
        binary64Exponent = random_.between(-66, 0);
        break;
      case 1:
        binary64Exponent = random_.between(0x7fd, 0x7ff);
        break;
      default:
        binary64Exponent = random_.between(1, 0x7fe);
        break;
    }
    const std::int32_t dropped = binary64Exponent >= 1 ? 11 : 12 - binary64Exponent;
    std::uint64_t quotientLow = random_.next();
    if (dropped < 63) {
      const std::uint64_t halfBit = std::uint64_t{1} << (dropped + 1);
      quotientLow = (quotientLow & ~((halfBit << 1) - 1)) | halfBit;
    }
    quotientLow += static_cast<std::uint64_t>(random_.between(-2, 2));
    __extension__ typedef unsigned __int128 Uint128;
    const std::uint64_t divisor = significand();
    const Uint128 partial = static_cast<Uint128>(quotientLow) * divisor;
    const Uint128 product = partial + (static_cast<Uint128>(divisor) << 64);
    const bool carry = product < partial;
    std::uint64_t dividend =
        carry ? integerBit | static_cast<std::uint64_t>(product >> 65) : static_cast<std::uint64_t>(product >> 64);
    dividend += static_cast<std::uint64_t>(random_.between(-1, 1));
    const std::int32_t exponentB = bias + random_.between(-200, 200);
    const std::int32_t exponentA = binary64Exponent + bias - 1023 + exponentB - bias + random_.between(0, 1);
    if (exponentA < 1 || exponentA > 0x7ffe) return pair(operation);
    return {{signExponent(sign(), exponentA), dividend | integerBit}, {signExponent(sign(), exponentB), divisor}};
  }

 private:
  // Exact results on, or one step away from, a tie at the 64th bit.
  OperandPair onRoundingBoundary(char operation) {
    const std::uint32_t signA = sign();
    const std::int32_t exponentA = bias + random_.between(-200, 200);
    if (operation == '+' || operation == '-') {
      const ExtendedBits a = {signExponent(signA, exponentA), significand()};
      const auto shift = static_cast<std::int32_t>(random_.below(70)) + 1;
      std::uint64_t b = significand();
      if (shift < 64) b = (b & ~((std::uint64_t{2} << (shift - 1)) - 1)) | (std::uint64_t{1} << (shift - 1));
      b += static_cast<std::uint64_t>(random_.between(-1, 1));
      return {a, {signExponent(sign(), exponentA - shift), b | integerBit}};
    }
    if (operation == '*') {
      // Odd factors whose bit lengths add up to 65 or 66: the product has 64,
      // 65 or 66 significant bits, with 65 an exact tie.
      const auto lengthA = static_cast<std::int32_t>(random_.below(64)) + 1;
      std::int32_t lengthB = 65 - lengthA + static_cast<std::int32_t>(random_.below(2));
      if (lengthB > 64) lengthB = 64;
      auto oddWithLength = [&](std::int32_t length) {
        const std::uint64_t top = std::uint64_t{1} << (length - 1);
        return ((random_.next() & (top - 1)) | top | 1) << (64 - length);
      };
      std::uint64_t b = oddWithLength(lengthB);
      b += static_cast<std::uint64_t>(random_.between(-1, 1)) *
           (random_.percent(50) ? 1 : std::uint64_t{1} << (64 - lengthB));
      return {{signExponent(signA, exponentA), oddWithLength(lengthA)},
              {signExponent(sign(), bias + random_.between(-200, 200)), b | integerBit}};
    }
    // A quotient cannot be an exact tie; take the dividend as the top 64 bits
    // of an odd 65-bit quotient times the divisor, so it lands next to one.
    __extension__ typedef unsigned __int128 Uint128;
    const std::uint64_t divisor = significand();
    const std::uint64_t quotientLow = random_.next() | 1;  // the quotient is 2^64 + quotientLow
    const Uint128 partial = static_cast<Uint128>(quotientLow) * divisor;
    const Uint128 product = partial + (static_cast<Uint128>(divisor) << 64);
    const bool carry = product < partial;
    std::uint64_t dividend =
        carry ? integerBit | static_cast<std::uint64_t>(product >> 65) : static_cast<std::uint64_t>(product >> 64);
    dividend += static_cast<std::uint64_t>(random_.between(-1, 1));
    return {{signExponent(signA, exponentA), dividend | integerBit},
            {signExponent(sign(), bias + random_.between(-200, 200)), divisor}};
  }

  // Results near the denormal range or the overflow threshold.
  OperandPair resultNearRangeLimits(char operation) {
    ExtendedBits a = {signExponent(sign(), 0), significand()};
    // A power of two keeps the other significand whole, all ones included.
    ExtendedBits b = {signExponent(sign(), 0), random_.percent(30) ? integerBit : significand()};
    const bool low = random_.percent(70);
    const std::int32_t target = low ? random_.between(-70, 3) : random_.between(0x7ffe - 2, 0x7fff + 1);
    std::int32_t exponentA;
    std::int32_t exponentB;
    if (operation == '*') {
      exponentA = random_.between(1, 0x7ffe);
      exponentB = target + bias - exponentA;
    } else if (operation == '/') {
      exponentA = random_.between(1, 0x7ffe);
      exponentB = exponentA + bias - target;
    } else {
      exponentA = low ? random_.between(1, 3) : 0x7ffe;
      exponentB = exponentA - static_cast<std::int32_t>(random_.below(3));
    }
    if (exponentB < 1 || exponentB > 0x7ffe) return {operand(), operand()};
    a.signExponent = static_cast<std::uint16_t>(a.signExponent | exponentA);
    b.signExponent = static_cast<std::uint16_t>(b.signExponent | exponentB);
    return {a, b};
  }

  Random random_;
  std::array<ExtendedBits, 256> recent_{};
  std::size_t recentCount_ = 0;
};

std::uint64_t differentialCount() {
  const char* text = std::getenv("EXTENDED_DIFF_COUNT");
  if (text == nullptr || *text == '\0') return 200000;
  return std::strtoull(text, nullptr, 10);
}

// Stops after a few mismatches so that a broken build reports readably.
class MismatchLog {
 public:
  bool report(const std::string& message) {
    if (++count_ <= 10) ADD_FAILURE() << message;
    return count_ < 1000;
  }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// Each side is evaluated out of line: with both inlined into one loop, GCC 12
// at -O2 was seen to thread the x87 comparisons of NaNs across the two sides
// and report mismatches the program did not compute.
struct Results {
  ExtendedBits value;
  std::uint64_t binary64;
};

template <class Number>
[[gnu::noinline]] Results evaluate(char operation, ExtendedBits a, ExtendedBits b) {
  const Number result = apply(operation, Number::fromBits(a), Number::fromBits(b));
  return {result.bits(), std::bit_cast<std::uint64_t>(result.toBinary64())};
}

template <class Number>
[[gnu::noinline]] std::string compareAll(ExtendedBits a, ExtendedBits b) {
  const Number left = Number::fromBits(a);
  const Number right = Number::fromBits(b);
  return {char('0' + (left > right)), char('0' + (left >= right)), char('0' + (left < right)),
          char('0' + (left <= right)), char('0' + (left == right))};
}

template <class Number>
[[gnu::noinline]] ExtendedBits widen(double value) {
  return Number(value).bits();
}

template <class Number>
[[gnu::noinline]] std::uint64_t narrow(ExtendedBits value) {
  return std::bit_cast<std::uint64_t>(Number::fromBits(value).toBinary64());
}

template <class Number>
[[gnu::noinline]] ExtendedBits narrowHeldWidened(ExtendedBits value) {
  return Number::fromBits(value).roundedToBinary64().bits();
}

template <class Number>
[[gnu::noinline]] ExtendedBits absoluteValue(ExtendedBits value) {
  return Number::fromBits(value).abs().bits();
}

void checkArithmetic(char operation, std::uint64_t seed) {
  OperandGenerator generator(seed);
  MismatchLog mismatches;
  const std::uint64_t count = differentialCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto [a, b] = generator.pair(operation);
    const Results soft = evaluate<SoftExtended>(operation, a, b);
    const Results hardware = evaluate<HardwareExtended>(operation, a, b);
    if (soft.value != hardware.value || soft.binary64 != hardware.binary64) {
      if (!mismatches.report(hex(a) + " " + operation + " " + hex(b) + ": soft " + hex(soft.value) + " (" +
                             hex(std::bit_cast<double>(soft.binary64)) + "), x87 " + hex(hardware.value) + " (" +
                             hex(std::bit_cast<double>(hardware.binary64)) + ")"))
        break;
    }
    generator.remember(hardware.value);
  }
  EXPECT_EQ(mismatches.count(), 0u) << "of " << count << " operand pairs";
}

template <class Number>
[[gnu::noinline]] ExtendedBits roundedTwice(char operation, ExtendedBits a, ExtendedBits b) {
  const Number left = Number::fromBits(a);
  const Number right = Number::fromBits(b);
  switch (operation) {
    case '+':
      return addRoundedToBinary64(left, right).bits();
    case '-':
      return subtractRoundedToBinary64(left, right).bits();
    default:
      return divideRoundedToBinary64(left, right).bits();
  }
}

// The operations that round to extended and then to binary64 in one, against
// the x87 rounding twice.
void checkRoundedToBinary64(char operation, std::uint64_t seed) {
  OperandGenerator generator(seed);
  MismatchLog mismatches;
  const std::uint64_t count = differentialCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto [a, b] =
        generator.random().percent(50) ? generator.pairNearDoubleRounding(operation) : generator.pair(operation);
    const ExtendedBits soft = roundedTwice<SoftExtended>(operation, a, b);
    const ExtendedBits hardware = roundedTwice<HardwareExtended>(operation, a, b);
    if (soft != hardware && !mismatches.report(hex(a) + " " + operation + " " + hex(b) + " to binary64: soft " +
                                               hex(soft) + ", x87 " + hex(hardware)))
      break;
    generator.remember(hardware);
  }
  EXPECT_EQ(mismatches.count(), 0u) << "of " << count << " operand pairs";
}

TEST(SoftExtendedDifferential, Add) { checkArithmetic('+', 1); }
TEST(SoftExtendedDifferential, Subtract) { checkArithmetic('-', 2); }
TEST(SoftExtendedDifferential, Multiply) { checkArithmetic('*', 3); }
TEST(SoftExtendedDifferential, Divide) { checkArithmetic('/', 4); }
TEST(SoftExtendedDifferential, AddRoundedToBinary64) { checkRoundedToBinary64('+', 8); }
TEST(SoftExtendedDifferential, SubtractRoundedToBinary64) { checkRoundedToBinary64('-', 9); }
TEST(SoftExtendedDifferential, DivideRoundedToBinary64) { checkRoundedToBinary64('/', 10); }

TEST(SoftExtendedDifferential, Compare) {
  OperandGenerator generator(5);
  MismatchLog mismatches;
  const std::uint64_t count = differentialCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    auto [a, b] = generator.pair('-');
    if (generator.random().percent(10)) b = a;
    // A pseudo-denormal next to the normal number of the same value.
    if (generator.random().percent(3)) {
      b = {static_cast<std::uint16_t>(a.signExponent & 0x8000), a.significand | integerBit};
      a = {static_cast<std::uint16_t>(b.signExponent | 1), b.significand};
    }
    const std::string soft = compareAll<SoftExtended>(a, b);
    const std::string hardware = compareAll<HardwareExtended>(a, b);
    if (soft != hardware &&
        !mismatches.report(hex(a) + " vs " + hex(b) + ": soft " + soft + ", x87 " + hardware + " (> >= < <= ==)"))
      break;
  }
  EXPECT_EQ(mismatches.count(), 0u) << "of " << count << " operand pairs";
}

TEST(SoftExtendedDifferential, Widen) {
  OperandGenerator generator(6);
  MismatchLog mismatches;
  const std::uint64_t count = differentialCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    const double value = generator.randomBinary64();
    const ExtendedBits soft = widen<SoftExtended>(value);
    const ExtendedBits hardware = widen<HardwareExtended>(value);
    if (soft != hardware && !mismatches.report(hex(value) + ": soft " + hex(soft) + ", x87 " + hex(hardware))) break;
  }
  EXPECT_EQ(mismatches.count(), 0u) << "of " << count << " values";
}

TEST(SoftExtendedDifferential, ToBinary64) {
  OperandGenerator generator(7);
  MismatchLog mismatches;
  const std::uint64_t count = differentialCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    const ExtendedBits value = generator.random().percent(50) ? generator.nearBinary64HalfWay() : generator.operand();
    const std::uint64_t soft = narrow<SoftExtended>(value);
    const std::uint64_t hardware = narrow<HardwareExtended>(value);
    if (soft != hardware && !mismatches.report(hex(value) + ": soft " + hex(std::bit_cast<double>(soft)) + ", x87 " +
                                               hex(std::bit_cast<double>(hardware))))
      break;
    const ExtendedBits softHeld = narrowHeldWidened<SoftExtended>(value);
    const ExtendedBits hardwareHeld = narrowHeldWidened<HardwareExtended>(value);
    if (softHeld != hardwareHeld &&
        !mismatches.report(hex(value) + " held widened: soft " + hex(softHeld) + ", x87 " + hex(hardwareHeld)))
      break;
    const ExtendedBits softAbs = absoluteValue<SoftExtended>(value);
    const ExtendedBits hardwareAbs = absoluteValue<HardwareExtended>(value);
    if (softAbs != hardwareAbs &&
        !mismatches.report(hex(value) + " abs: soft " + hex(softAbs) + ", x87 " + hex(hardwareAbs)))
      break;
  }
  EXPECT_EQ(mismatches.count(), 0u) << "of " << count << " values";
}

// The in-range operations against the full ones on normal operands, the full
// ones against the x87 on the same pairs: where the in-range operations report
// nothing, the same bits and a normal result (of binary64, where rounded to
// binary64); where the full result is not one, a report. A report on a result
// that rounds back into the range is allowed: the work is then done again in
// full.
template <char operation>
[[gnu::noinline]] SoftExtended inRange(SoftExtended left, SoftExtended right, bool& outOfRange) {
  const SoftExtended::InRange operations(outOfRange);
  switch (operation) {
    case '+':
      return operations.add(left, right);
    case '-':
      return operations.add(left, SoftExtended::InRange::negate(right));
    case '*':
      return operations.multiply(left, right);
    case '/': {
      // The kernel divides in range only rounded to binary64; the division
      // at extended precision is taken from the stage that does it.
      using namespace arithmetic::soft_extended_detail;
      return SoftExtended::fromBits(encode(
          divideFinite<Precision::extended>(decode(left.bits()), decode(right.bits()), FlaggedRange{outOfRange})));
    }
    case 'a':
      return operations.addRoundedToBinary64(left, right);
    case 's':
      return operations.subtractRoundedToBinary64(left, right);
    case 'd':
      return operations.divideRoundedToBinary64(left, right);
    default:
      return operations.roundedToBinary64(left);
  }
}

template <char operation, class Number>
[[gnu::noinline]] Number full(Number left, Number right) {
  switch (operation) {
    case 'a':
      return addRoundedToBinary64(left, right);
    case 's':
      return subtractRoundedToBinary64(left, right);
    case 'd':
      return divideRoundedToBinary64(left, right);
    case 'r':
      return left.roundedToBinary64();
    default:
      return apply(operation, left, right);
  }
}

template <char operation>
void checkInRange(std::uint64_t seed) {
  constexpr bool toBinary64 = operation == 'a' || operation == 's' || operation == 'd' || operation == 'r';
  constexpr char generated = operation == 'a' ? '+' : operation == 's' ? '-' : operation == 'd' ? '/' : operation;
  OperandGenerator generator(seed);
  MismatchLog mismatches;
  std::uint64_t reported = 0, kept = 0;
  const std::uint64_t count = differentialCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto [a, b] = toBinary64 && generator.random().percent(50) ? generator.pairNearDoubleRounding(generated)
                                                                     : generator.pair(generated);
    const SoftExtended left = SoftExtended::fromBits(a), right = SoftExtended::fromBits(b);
    if (!left.isNormal() || !right.isNormal()) continue;
    bool outOfRange = false;
    const SoftExtended fast = inRange<operation>(left, right, outOfRange);
    const SoftExtended expected = full<operation>(left, right);
    const ExtendedBits x87 = full<operation>(HardwareExtended::fromBits(a), HardwareExtended::fromBits(b)).bits();
    const bool normal = toBinary64 ? expected.isNormalBinary64() : expected.isNormal();
    const std::string what = hex(a) + " " + operation + " " + hex(b) + ": full " + hex(expected.bits());
    if (x87 != expected.bits() && !mismatches.report(what + ", x87 " + hex(x87))) break;
    if (outOfRange) {
      ++reported;
    } else if (++kept; fast.bits() != expected.bits() || !normal) {
      if (!mismatches.report(what + ", in range " + hex(fast.bits()) + " and not reported")) break;
    }
    generator.remember(expected.bits());
  }
  EXPECT_EQ(mismatches.count(), 0u) << "of " << count << " operand pairs";
  EXPECT_GT(kept, count / 4) << "results in range";
  EXPECT_GT(reported, 0u) << "results reported out of range";
}

TEST(SoftExtendedInRange, AgreesWithTheFullOperations) {
  checkInRange<'+'>(11);
  checkInRange<'-'>(12);
  checkInRange<'*'>(13);
  checkInRange<'/'>(14);
  checkInRange<'a'>(15);
  checkInRange<'s'>(16);
  checkInRange<'d'>(17);
  checkInRange<'r'>(18);
}

#endif  // RECURRENCE_HAS_X87_EXTENDED

}  // namespace
