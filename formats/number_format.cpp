#include "formats/number_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace formats {
namespace {

char* copyText(const char* text, char* out) {
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

}  // namespace

char* formatCount(std::int32_t value, char* out) {
  return std::to_chars(out, out + maxNumberChars, value).ptr;
}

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
