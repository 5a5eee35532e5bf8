// The number formats on arbitrary bit patterns: formatReal against the C
// library's "%g" for every finite non-zero value, the fixed texts for zero,
// the infinities and NaN, and formatCount against "%d". Each text is written
// into a heap block of exactly maxNumberChars, so that a text that outgrows
// the promised room is an overflow the address sanitizer reports.
//
// Random bits almost never land next to a tie of the sixth digit, where the
// rounding is hardest, so each 8 bytes also name a tie, d.ddddd5 * 10^e for
// any six digits and any e of the range, and the values a few steps on
// either side of it are checked too.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "formats/number_format.h"

namespace {

[[noreturn]] void fail(const char* what, std::uint64_t bits, std::string_view expected, std::string_view actual) {
  std::fprintf(stderr, "%s of 0x%016llx: expected \"%.*s\", got \"%.*s\"\n", what,
               static_cast<unsigned long long>(bits), static_cast<int>(expected.size()), expected.data(),
               static_cast<int>(actual.size()), actual.data());
  std::abort();
}

std::string expectedReal(double value) {
  if (std::isnan(value)) {
    return std::signbit(value) ? "-nan" : "nan";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  if (value == 0.0) {
    return "0";
  }
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%g", value);
  return std::string(text, static_cast<std::size_t>(length));
}

void checkReal(double value, char* room) {
  const std::string expected = expectedReal(value);
  const char* end = formats::formatReal(value, room);
  const std::string_view written(room, static_cast<std::size_t>(end - room));
  if (written != expected) {
    fail("formatReal", std::bit_cast<std::uint64_t>(value), expected, written);
  }
}

// The binary64 values nearest the tie named by bits.
void checkNearTie(std::uint64_t bits, char* room) {
  const auto digits = static_cast<unsigned>(100000 + bits % 900000);
  const int exponent = static_cast<int>((bits >> 20) % 634) - 325;
  char text[40];
  std::snprintf(text, sizeof text, "%s%u5e%d", (bits >> 63) != 0 ? "-" : "", digits, exponent - 6);
  double value = std::strtod(text, nullptr);
  for (int step = 0; step < 3; ++step) {
    value = std::nextafter(value, 0.0);
  }
  for (int step = 0; step < 7; ++step, value = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL)) {
    if (std::isfinite(value) && value != 0.0) {
      checkReal(value, room);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto room = std::make_unique<char[]>(formats::maxNumberChars);
  for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
    std::uint64_t bits;
    std::memcpy(&bits, data + offset, 8);
    const double value = std::bit_cast<double>(bits);
    checkReal(value, room.get());
    if (formats::formatReal(value) != expectedReal(value)) {
      fail("formatReal (string)", bits, expectedReal(value), formats::formatReal(value));
    }
    checkNearTie(bits, room.get());
  }
  for (std::size_t offset = 0; offset + 4 <= size; offset += 4) {
    std::int32_t count;
    std::memcpy(&count, data + offset, 4);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
    const std::string_view expected(text, static_cast<std::size_t>(length));
    const char* end = formats::formatCount(count, room.get());
    const std::string_view written(room.get(), static_cast<std::size_t>(end - room.get()));
    if (written != expected) {
      fail("formatCount", static_cast<std::uint32_t>(count), expected, written);
    }
  }
  return 0;
}
