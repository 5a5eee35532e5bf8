#include "formats/number_format.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "formats/exact_powers_of_ten.h"

namespace formats {
namespace {

char* copyText(const char* text, char* out) {
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
// The six significant digits of a finite magnitude > 0, rounded as "%g"
// rounds them, and the decimal exponent of the first: magnitude * 10^(5 - x)
// is computed with at most two roundings, so within 3e-10 of the exact
// product below 10^6. Far enough from a tie that settles the rounding;
// otherwise, or out of the range of exact powers, false.
bool sixDigits(double magnitude, std::uint32_t& digits, int& exponent) {
  constexpr double margin = 1e-9;
  const int binaryExponent = static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
  // floor(binaryExponent * log10(2)): the decimal exponent or one below.
  int x = (binaryExponent * 78913) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt, ++x) {
    const int k = 5 - x;
    double s;
    if (k < -maxExactPowerOfTen || k > 2 * maxExactPowerOfTen) {
      return false;
    } else if (k < 0) {
      s = magnitude / exactPowersOfTen[-k];
    } else if (k <= maxExactPowerOfTen) {
      s = magnitude * exactPowersOfTen[k];
    } else {
      s = (magnitude * exactPowersOfTen[maxExactPowerOfTen]) * exactPowersOfTen[k - maxExactPowerOfTen];
    }
    if (s >= 1e6) {
      continue;  // x was one below
    }
    const double whole = std::floor(s);
    const double fraction = s - whole;
    if (whole < 99999.0 || std::fabs(fraction - 0.5) <= margin) {
      return false;
    }
    digits = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
    exponent = x;
    if (digits == 1000000) {
      digits = 100000;
      ++exponent;
    }
    return true;
  }
  return false;
}

// "%g" with six digits from the rounded digits and exponent.
char* layOutSixDigits(bool negative, std::uint32_t digits, int exponent, char* out) {
  char d[6];
  for (int i = 5; i >= 0; --i) {
    d[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  int n = 6;
  while (d[n - 1] == '0') {
    --n;
  }
  if (negative) {
    *out++ = '-';
  }
  if (exponent < -4 || exponent >= 6) {
    *out++ = d[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, d + 1, static_cast<std::size_t>(n - 1));
      out += n - 1;
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    int e = exponent < 0 ? -exponent : exponent;
    if (e >= 100) {
      *out++ = static_cast<char>('0' + e / 100);
      e %= 100;
    }
    *out++ = static_cast<char>('0' + e / 10);
    *out++ = static_cast<char>('0' + e % 10);
  } else if (exponent >= 0) {
    // The integer digits include any trailing zeros; a fraction only if left.
    const int integerDigits = exponent + 1;
    std::memcpy(out, d, static_cast<std::size_t>(integerDigits));
    out += integerDigits;
    if (n > integerDigits) {
      *out++ = '.';
      std::memcpy(out, d + integerDigits, static_cast<std::size_t>(n - integerDigits));
      out += n - integerDigits;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<std::size_t>(-exponent - 1));
    out += -exponent - 1;
    std::memcpy(out, d, static_cast<std::size_t>(n));
    out += n;
  }
  return out;
}
#endif

}  // namespace

char* formatCount(std::int32_t value, char* out) { return std::to_chars(out, out + maxNumberChars, value).ptr; }

char* formatReal(double value, char* out) {
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    return copyText(negative ? "-nan" : "nan", out);
  }
  if (std::isinf(value)) {
    return copyText(negative ? "-inf" : "inf", out);
  }
  if (value == 0.0) {
    *out = '0';
    return out + 1;
  }
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  // Results mostly lie within 10^-39 .. 10^27, where binary64 arithmetic
  // settles the rounding at once; ties and the rest go to to_chars.
  std::uint32_t digits = 0;
  int exponent = 0;
  if (sixDigits(std::fabs(value), digits, exponent)) {
    return layOutSixDigits(negative, digits, exponent, out);
  }
#endif
  // to_chars with a precision is specified as printf("%.*g") in the C locale:
  // exact decimal rounding of the binary value, which is what "%g" gives.
  return std::to_chars(out, out + maxNumberChars, value, std::chars_format::general, 6).ptr;
}

std::string formatCount(std::int32_t value) {
  char text[maxNumberChars];
  return std::string(text, formatCount(value, text));
}

std::string formatReal(double value) {
  char text[maxNumberChars];
  return std::string(text, formatReal(value, text));
}

}  // namespace formats
