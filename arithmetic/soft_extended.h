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
// The stages, a header each: soft_extended_value.h (the held value, its
// encodings, the integer steps), soft_extended_binary64.h (the conversions),
// soft_extended_rounding.h, soft_extended_operations.h and
// soft_extended_comparisons.h.
#include <cstdint>

#include "arithmetic/extended_bits.h"
#include "arithmetic/soft_extended_binary64.h"
#include "arithmetic/soft_extended_comparisons.h"
#include "arithmetic/soft_extended_operations.h"
#include "arithmetic/soft_extended_rounding.h"
#include "arithmetic/soft_extended_value.h"

namespace arithmetic {

class SoftExtended {
 public:
  // How the operations take their operands: see soft_extended_detail::ValueIn.
#if defined(__clang__)
  using Operand = const SoftExtended&;
#else
  using Operand = SoftExtended;
#endif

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
  SOFT_EXTENDED_HOT bool isNormalBinary64() const { return soft_extended_detail::isNormalBinary64(value_.exponent); }

  // The in-range operations, for a stretch of work whose every operand is a
  // normal number (widen: a normal binary64 number): they test no operand.
  // A result that is a normal number, and where it is rounded to binary64 a
  // normal binary64 number, is the full operation's, bit for bit; any other
  // sets outOfRange and is an unspecified normal number, and the stretch is
  // to be done again with the full operations. A few normal results at the
  // edges of the range set it too (multiply tests the sum of the exponents).
  class InRange {
   public:
    explicit InRange(bool& outOfRange) : range_{outOfRange} {}

    static SOFT_EXTENDED_HOT SoftExtended widen(double normal) {
      return SoftExtended(soft_extended_detail::widenNormalBinary64(normal));
    }
    // A normal binary64 number held, such as every in-range result rounded
    // to binary64, as a double.
    static SOFT_EXTENDED_HOT double exactBinary64(Operand p) {
      return soft_extended_detail::packNormalBinary64(p.value_);
    }
    // 0 - p, exact.
    static SOFT_EXTENDED_HOT SoftExtended negate(Operand p) {
      return SoftExtended({p.value_.significand, p.value_.sign ^ soft_extended_detail::signMask, p.value_.exponent});
    }

    SOFT_EXTENDED_HOT SoftExtended add(Operand p, Operand q) const { return sum<extended>(p, q, 0); }
    SOFT_EXTENDED_HOT SoftExtended multiply(Operand p, Operand q) const {
      return SoftExtended(soft_extended_detail::multiplyFinite<extended>(p.value_, q.value_, range_));
    }
    SOFT_EXTENDED_HOT SoftExtended addRoundedToBinary64(Operand p, Operand q) const { return sum<binary64>(p, q, 0); }
    SOFT_EXTENDED_HOT SoftExtended subtractRoundedToBinary64(Operand p, Operand q) const {
      return sum<binary64>(p, q, soft_extended_detail::signMask);
    }
    SOFT_EXTENDED_HOT SoftExtended divideRoundedToBinary64(Operand p, Operand q) const {
      return SoftExtended(soft_extended_detail::divideFinite<binary64>(p.value_, q.value_, range_));
    }
    SOFT_EXTENDED_HOT SoftExtended roundedToBinary64(Operand p) const {
      return SoftExtended(soft_extended_detail::roundToBinary64Precision(p.value_, range_));
    }

   private:
    static constexpr auto extended = soft_extended_detail::Precision::extended;
    static constexpr auto binary64 = soft_extended_detail::Precision::binary64;

    template <soft_extended_detail::Precision precision>
    SOFT_EXTENDED_HOT SoftExtended sum(Operand p, Operand q, std::uint32_t negateQ) const {
      const soft_extended_detail::Value b{q.value_.significand, q.value_.sign ^ negateQ, q.value_.exponent};
      return SoftExtended(soft_extended_detail::addInRange<precision>(p.value_, b, range_));
    }

    soft_extended_detail::FlaggedRange range_;
  };

  static SoftExtended fromBits(ExtendedBits encoded) { return SoftExtended(soft_extended_detail::decode(encoded)); }

  friend SOFT_EXTENDED_HOT SoftExtended operator+(Operand p, Operand q) {
    return SoftExtended(soft_extended_detail::add(p.value_, q.value_, 0));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator-(Operand p, Operand q) {
    return SoftExtended(soft_extended_detail::add(p.value_, q.value_, soft_extended_detail::signMask));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator*(Operand p, Operand q) {
    return SoftExtended(soft_extended_detail::multiply(p.value_, q.value_));
  }
  friend SOFT_EXTENDED_HOT SoftExtended operator/(Operand p, Operand q) {
    return SoftExtended(soft_extended_detail::divide(p.value_, q.value_));
  }

  // (p + q).roundedToBinary64(), and so on: both roundings in one.
  friend SOFT_EXTENDED_HOT SoftExtended addRoundedToBinary64(Operand p, Operand q) {
    using soft_extended_detail::Precision;
    return SoftExtended(soft_extended_detail::add<Precision::binary64>(p.value_, q.value_, 0));
  }
  friend SOFT_EXTENDED_HOT SoftExtended subtractRoundedToBinary64(Operand p, Operand q) {
    using soft_extended_detail::Precision;
    using soft_extended_detail::signMask;
    return SoftExtended(soft_extended_detail::add<Precision::binary64>(p.value_, q.value_, signMask));
  }
  friend SOFT_EXTENDED_HOT SoftExtended divideRoundedToBinary64(Operand p, Operand q) {
    using soft_extended_detail::Precision;
    return SoftExtended(soft_extended_detail::divide<Precision::binary64>(p.value_, q.value_));
  }

  friend SOFT_EXTENDED_HOT bool operator>(Operand p, Operand q) {
    return soft_extended_detail::less(q.value_, p.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator>=(Operand p, Operand q) {
    return soft_extended_detail::lessOrEqual(q.value_, p.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator<(Operand p, Operand q) {
    return soft_extended_detail::less(p.value_, q.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator<=(Operand p, Operand q) {
    return soft_extended_detail::lessOrEqual(p.value_, q.value_);
  }
  friend SOFT_EXTENDED_HOT bool operator==(Operand p, Operand q) {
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
#undef SOFT_EXTENDED_COPIED
