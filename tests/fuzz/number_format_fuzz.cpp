// The number formats on arbitrary bit patterns: formatReal against the C
// library's "%g" for every finite non-zero value, the fixed texts for zero,
// the infinities and NaN, and formatCount against "%d". Each text is written
// into a heap block of exactly maxNumberChars, so that a text that outgrows
// the promised room is an overflow the address sanitizer reports.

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
  std::fprintf(stderr, "%s of 0x%016llx: expected \"%.*s\", got \"%.*s\"\n", what, static_cast<unsigned long long>(bits),
               static_cast<int>(expected.size()), expected.data(), static_cast<int>(actual.size()), actual.data());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto room = std::make_unique<char[]>(formats::maxNumberChars);
  for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
    std::uint64_t bits;
    std::memcpy(&bits, data + offset, 8);
    const double value = std::bit_cast<double>(bits);
    const std::string expected = expectedReal(value);
    const char* end = formats::formatReal(value, room.get());
    const std::string_view written(room.get(), static_cast<std::size_t>(end - room.get()));
    if (written != expected) {
      fail("formatReal", bits, expected, written);
    }
    if (formats::formatReal(value) != expected) {
      fail("formatReal (string)", bits, expected, formats::formatReal(value));
    }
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
