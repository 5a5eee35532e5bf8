#include "formats/case_reader.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include "formats/exact_powers_of_ten.h"

namespace formats {
namespace {

constexpr bool isWhitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }

constexpr int maxSignificantDigits = 17;
// Beyond this any exponent gives infinity or zero; the cap keeps the
// arithmetic on exponents of absurd length free of overflow.
constexpr std::int64_t exponentCap = 1'000'000'000'000'000;

// The significant digits of a real as read, with room for the exponent that
// from_chars needs after them.
struct DecimalText {
  char text[maxSignificantDigits + 24];
};

// significand * 10^exponent10 correctly rounded, significand of at most 17
// digits and not zero, its digits in digits.text.
double decimalToBinary64([[maybe_unused]] std::uint64_t significand, DecimalText& digits, int digitCount,
                         std::int64_t exponent10) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
  // Most case-file numbers are short: when the significand and the power of
  // ten are both exact binary64 values, one correctly rounded multiplication
  // or division is the correctly rounded result.
  if (significand <= (std::uint64_t{1} << 53) && exponent10 >= -maxExactPowerOfTen &&
      exponent10 <= maxExactPowerOfTen) {
    const auto exact = static_cast<double>(significand);
    return exponent10 < 0 ? exact / exactPowersOfTen[-exponent10] : exact * exactPowersOfTen[exponent10];
  }
#endif
  const std::int64_t magnitude = exponent10 + digitCount - 1;  // of the leading digit
  if (magnitude > 310) {
    return std::numeric_limits<double>::infinity();
  }
  if (magnitude < -330) {
    return 0.0;
  }
  // At most 17 digits, 'e' and an exponent of at most 4 characters.
  char* const text = digits.text;
  char* end = text + digitCount;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof digits.text, exponent10).ptr;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(text, end, value);
  (void)stop;
  if (error == std::errc::result_out_of_range) {
    // from_chars reports the range error without a value: past the largest
    // finite value or below half the smallest subnormal.
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

}  // namespace

CaseReader::CaseReader(const char* path) : CaseReader(io::FileChannel::openForReading(path)) {}

CaseReader::CaseReader(io::FileChannel channel) : channel_(std::move(channel)) {
  open_ = channel_.isOpen();
  failed_ = !open_;
}

CaseReader::CaseReader(InMemoryText text) : text_(std::move(text.text)), open_(true), exhausted_(true) {
  position_ = text_.data();
  limit_ = position_ + text_.size();
}

int CaseReader::peek() {
  if (position_ == limit_) {
    if (exhausted_) {
      return endOfText;
    }
    const std::size_t got = channel_.readSome(buffer_.data(), buffer_.size());
    if (got == 0) {
      exhausted_ = true;
      return endOfText;
    }
    position_ = buffer_.data();
    limit_ = position_ + got;
  }
  return static_cast<unsigned char>(*position_);
}

bool CaseReader::skipWhitespace() {
  int c = peek();
  while (isWhitespace(c)) {
    advance();
    c = peek();
  }
  if (c == endOfText) {
    failed_ = true;
    return false;
  }
  return true;
}

void CaseReader::readInteger(std::int32_t& destination) {
  if (failed_ || !skipWhitespace()) {
    return;
  }
  bool negative = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    advance();
    c = peek();
  }
  // The magnitude saturates just past the range, so any length of digits is safe.
  constexpr std::int64_t pastRange = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  bool anyDigit = false;
  while (isDigit(c)) {
    anyDigit = true;
    if (magnitude < pastRange) {
      magnitude = magnitude * 10 + (c - '0');
    }
    advance();
    c = peek();
  }
  if (!anyDigit) {
    failed_ = true;
    return;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min()) {
    destination = std::numeric_limits<std::int32_t>::min();
    failed_ = true;
  } else if (value > std::numeric_limits<std::int32_t>::max()) {
    destination = std::numeric_limits<std::int32_t>::max();
    failed_ = true;
  } else {
    destination = static_cast<std::int32_t>(value);
  }
  if (c == endOfText) {
    failed_ = true;
  }
}

void CaseReader::readReal(double& destination) {
  if (failed_ || !skipWhitespace()) {
    return;
  }
  // The scan runs on a local copy of the position, which can stay in a
  // register; only at the end of the buffer does it go back through peek().
  const char* position = position_;
  const char* limit = limit_;
  const auto current = [&]() -> int {
    if (position != limit) [[likely]] {
      return static_cast<unsigned char>(*position);
    }
    position_ = position;
    const int c = peek();
    position = position_;
    limit = limit_;
    return c;
  };
  const auto next = [&] { ++position; };

  bool negative = false;
  int c = current();
  if (c == '+' || c == '-') {
    negative = c == '-';
    next();
    c = current();
  }

  // value = significand * 10^(scale + exponent)
  DecimalText digits;
  std::uint64_t significand = 0;
  int digitCount = 0;
  std::int64_t scale = 0;
  bool anyMantissaDigit = false;
  // One loop per kind of digit: leading zeros, significant digits, then the
  // digits past the seventeenth, which only scale the value.
  if (isDigit(c)) {
    anyMantissaDigit = true;
    while (c == '0') {
      next();
      c = current();
    }
    while (isDigit(c) && digitCount < maxSignificantDigits) {
      significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
      digits.text[digitCount++] = static_cast<char>(c);
      next();
      c = current();
    }
    while (isDigit(c)) {
      ++scale;
      next();
      c = current();
    }
  }
  if (c == '.') {
    next();
    c = current();
    if (isDigit(c)) {
      anyMantissaDigit = true;
      if (digitCount == 0) {
        while (c == '0') {
          --scale;
          next();
          c = current();
        }
      }
      while (isDigit(c) && digitCount < maxSignificantDigits) {
        significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
        digits.text[digitCount++] = static_cast<char>(c);
        --scale;
        next();
        c = current();
      }
      while (isDigit(c)) {
        next();
        c = current();
      }
    }
  }

  bool exponentComplete = true;
  std::int64_t exponent = 0;
  if (anyMantissaDigit && (c == 'e' || c == 'E')) {
    next();
    c = current();
    bool exponentNegative = false;
    if (c == '+' || c == '-') {
      exponentNegative = c == '-';
      next();
      c = current();
    }
    exponentComplete = false;
    while (isDigit(c)) {
      exponentComplete = true;
      if (exponent < exponentCap) {
        exponent = exponent * 10 + (c - '0');
      }
      next();
      c = current();
    }
    if (!exponentComplete) {
      exponent = 0;  // a bare exponent counts as none
    } else if (exponentNegative) {
      exponent = -exponent;
    }
  }

  double value = 0.0;
  if (significand != 0) {
    value = decimalToBinary64(significand, digits, digitCount, scale + exponent);
    if (negative) {
      value = -value;
    }
  }
  position_ = position;
  destination = value;
  if (!anyMantissaDigit || !exponentComplete || c == endOfText) {
    failed_ = true;
  }
}

void CaseReader::readCaseRecord(kernel::CaseRecord& record) {
  readInteger(record.n);
  for (double* field : {&record.a, &record.b, &record.c, &record.d, &record.x0, &record.y0, &record.z0, &record.u0,
                        &record.x1, &record.y1, &record.z1, &record.u1}) {
    readReal(*field);
  }
}

}  // namespace formats
