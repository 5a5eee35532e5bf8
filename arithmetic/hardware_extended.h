#pragma once
// HardwareExtended: the extended format carried by the compiler's long double,
// usable only where long double is the x87 80-bit type (64-bit significand).
//
// Contract, shared with SoftExtended:
//   - construction from a double is exact;
//   - +, -, *, / round the exact result once to the extended format,
//     to nearest, ties to even; overflow, invalid operations and division
//     by zero give the IEEE results (the default NaN has its sign bit set);
//   - toBinary64() rounds once to binary64, to nearest, ties to even;
//     roundedToBinary64() is that value widened back, exactly;
//   - addRoundedToBinary64(p, q) is (p + q).roundedToBinary64(), and the
//     same for subtract and divide;
//   - abs() clears the sign bit, of a NaN too;
//   - the comparisons compare exact values and are false when a NaN is involved.
#include <cmath>
#include <cstring>
#include <limits>

#include "arithmetic/extended_bits.h"

namespace arithmetic {

static_assert(std::numeric_limits<long double>::digits == 64,
              "HardwareExtended needs long double with a 64-bit significand; "
              "build with RECURRENCE_SOFT_EXTENDED=ON on this platform");

class HardwareExtended {
 public:
  HardwareExtended() = default;
  explicit HardwareExtended(double value) : value_(value) {}

  double toBinary64() const { return static_cast<double>(value_); }
  HardwareExtended roundedToBinary64() const { return HardwareExtended(toBinary64()); }
  HardwareExtended abs() const { return from(std::fabs(value_)); }

  ExtendedBits bits() const {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value_, sizeof value_);
    ExtendedBits result;
    std::memcpy(&result.significand, bytes, 8);
    std::memcpy(&result.signExponent, bytes + 8, 2);
    return result;
  }

  static HardwareExtended fromBits(ExtendedBits encoded) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &encoded.significand, 8);
    std::memcpy(bytes + 8, &encoded.signExponent, 2);
    HardwareExtended result;
    std::memcpy(&result.value_, bytes, sizeof result.value_);
    return result;
  }

  friend HardwareExtended operator+(HardwareExtended p, HardwareExtended q) { return from(p.value_ + q.value_); }
  friend HardwareExtended operator-(HardwareExtended p, HardwareExtended q) { return from(p.value_ - q.value_); }
  friend HardwareExtended operator*(HardwareExtended p, HardwareExtended q) { return from(p.value_ * q.value_); }
  friend HardwareExtended operator/(HardwareExtended p, HardwareExtended q) { return from(p.value_ / q.value_); }

  // (p + q).roundedToBinary64() and so on, in one call: the software type
  // does both roundings at once.
  friend HardwareExtended addRoundedToBinary64(HardwareExtended p, HardwareExtended q) {
    return (p + q).roundedToBinary64();
  }
  friend HardwareExtended subtractRoundedToBinary64(HardwareExtended p, HardwareExtended q) {
    return (p - q).roundedToBinary64();
  }
  friend HardwareExtended divideRoundedToBinary64(HardwareExtended p, HardwareExtended q) {
    return (p / q).roundedToBinary64();
  }

  friend bool operator>(HardwareExtended p, HardwareExtended q) { return p.value_ > q.value_; }
  friend bool operator>=(HardwareExtended p, HardwareExtended q) { return p.value_ >= q.value_; }
  friend bool operator<(HardwareExtended p, HardwareExtended q) { return p.value_ < q.value_; }
  friend bool operator<=(HardwareExtended p, HardwareExtended q) { return p.value_ <= q.value_; }
  friend bool operator==(HardwareExtended p, HardwareExtended q) { return p.value_ == q.value_; }

 private:
  static HardwareExtended from(long double value) {
    HardwareExtended result;
    result.value_ = value;
    return result;
  }

  long double value_ = 0.0L;
};

}  // namespace arithmetic
