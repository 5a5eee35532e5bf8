#pragma once
// The two number formats of every report line.
//
// formatCount: plain decimal, a minus sign for negative values, no padding,
// grouping or plus sign; the whole signed 32-bit range.
// formatReal: the general notation with 6 significant digits, as printf's
// "%g" in the C locale (correctly rounded, ties to even, trailing zeros and a
// bare point dropped, exponent of at least two digits), except that zero of
// either sign is written 0 and the non-finite values as inf, -inf, nan, -nan
// (the sign of a NaN is its sign bit). Neither depends on the locale.

#include <cstddef>
#include <cstdint>
#include <string>

namespace formats {

// Enough for "-1.23457e+308" and "-2147483648".
inline constexpr std::size_t maxNumberChars = 16;

// Write the text at out (at least maxNumberChars free) and return its end.
char* formatCount(std::int32_t value, char* out);
char* formatReal(double value, char* out);

std::string formatCount(std::int32_t value);
std::string formatReal(double value);

}  // namespace formats
