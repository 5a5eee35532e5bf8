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

// One read's scan of the text. The position is a local copy of the
// reader's, which can stay in a register; only at the end of the buffer does
// it go back through the reader's peek(). Each scanner passes one part of a
// number and leaves the scan at the character after it. Every scanner is
// inlined into its read: called, as Clang would call those used twice, it
// takes the scan's position through memory (the reader 30% slower).
class CaseReader::Scan {
 public:
  explicit Scan(CaseReader& reader) : reader_(reader), position_(reader.position_), limit_(reader.limit_) {
    current_ = load();
  }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;
  // The reader goes on after the text scanned: the last call on a scan.
  // Not a destructor, which would keep the scan's values for a way out of
  // the refill by exception and cost the digit loops their registers (the
  // reader some 4% of its speed).
  void handBack() { reader_.position_ = position_; }

  // The character at the position, or endOfText.
  int current() const { return current_; }
  void next() {
    ++position_;
    current_ = load();
  }

  // Whitespace: false when the text ends first.
  [[gnu::always_inline]] bool whitespace() {
    for (; isWhitespace(current_); next()) {
    }
    return current_ != endOfText;
  }

  // An optional sign: true for '-'.
  [[gnu::always_inline]] bool sign() {
    const int c = current_;
    if (c == '+' || c == '-') {
      next();
      return c == '-';
    }
    return false;
  }

  // A run of '0': how many.
  [[gnu::always_inline]] std::int64_t zeros() {
    std::int64_t count = 0;
    for (; current_ == '0'; next()) {
      ++count;
    }
    return count;
  }

  // A run of digits, its value saturating once it reaches cap (any length of
  // digits is then safe); none when the run is empty.
  struct Magnitude {
    std::int64_t value = 0;
    bool anyDigit = false;
  };
  [[gnu::always_inline]] Magnitude saturatingDigits(std::int64_t cap) {
    Magnitude magnitude;
    for (; isDigit(current_); next()) {
      magnitude.anyDigit = true;
      if (magnitude.value < cap) {
        magnitude.value = magnitude.value * 10 + (current_ - '0');
      }
    }
    return magnitude;
  }

  // The value of the first 17 significant digits of a real and how many
  // there are; their text is kept beside it, in a DecimalText.
  struct Significand {
    std::uint64_t value = 0;
    int digitCount = 0;
  };
  // A run of digits appended to significand and text while they have room;
  // how many were appended and how many dropped past the seventeenth.
  struct DigitRun {
    std::int64_t appended = 0;
    std::int64_t dropped = 0;
  };
  [[gnu::always_inline]] DigitRun significantDigits(Significand& significand, DecimalText& text) {
    // In locals: a store to the text could change a member of significand,
    // which the loop would then read back from memory at every digit.
    std::uint64_t value = significand.value;
    char* const first = text.text + significand.digitCount;
    char* const end = text.text + maxSignificantDigits;
    char* digit = first;
    for (; isDigit(current_) && digit != end; next()) {
      value = value * 10 + static_cast<std::uint64_t>(current_ - '0');
      *digit++ = static_cast<char>(current_);
    }
    DigitRun run{digit - first, 0};
    for (; isDigit(current_); next()) {
      ++run.dropped;
    }
    significand = {value, static_cast<int>(digit - text.text)};
    return run;
  }

  // After e or E: an optional sign and digits, the exponent's value capped
  // at exponentCap; without a digit the exponent is not complete and counts
  // as none.
  struct Exponent {
    std::int64_t value = 0;
    bool complete = true;
  };
  [[gnu::always_inline]] Exponent exponent() {
    next();
    const bool negative = sign();
    const Magnitude magnitude = saturatingDigits(exponentCap);
    if (!magnitude.anyDigit) {
      return {0, false};
    }
    return {negative ? -magnitude.value : magnitude.value, true};
  }

 private:
  int load() {
    if (position_ != limit_) [[likely]] {
      return static_cast<unsigned char>(*position_);
    }
    reader_.position_ = position_;
    const int c = reader_.peek();
    position_ = reader_.position_;
    limit_ = reader_.limit_;
    return c;
  }

  CaseReader& reader_;
  const char* position_;
  const char* limit_;
  int current_;
};

void CaseReader::readInteger(std::int32_t& destination) {
  if (failed_) [[unlikely]] {
    return;
  }
  Scan scan(*this);
  if (!scan.whitespace()) {
    scan.handBack();
    failed_ = true;
    return;
  }
  const bool negative = scan.sign();
  // Saturating just past the range keeps every length of digits out of range.
  const Scan::Magnitude magnitude = scan.saturatingDigits(std::int64_t{1} << 32);
  if (!magnitude.anyDigit) {
    scan.handBack();
    failed_ = true;
    return;
  }
  const std::int64_t value = negative ? -magnitude.value : magnitude.value;
  if (value < std::numeric_limits<std::int32_t>::min()) {
    destination = std::numeric_limits<std::int32_t>::min();
    failed_ = true;
  } else if (value > std::numeric_limits<std::int32_t>::max()) {
    destination = std::numeric_limits<std::int32_t>::max();
    failed_ = true;
  } else {
    destination = static_cast<std::int32_t>(value);
  }
  if (scan.current() == endOfText) {
    failed_ = true;
  }
  scan.handBack();
}

void CaseReader::readReal(double& destination) {
  // Marked: GCC then lays the scan out as the straight path (3% faster).
  if (failed_) [[unlikely]] {
    return;
  }
  Scan scan(*this);
  if (!scan.whitespace()) {
    scan.handBack();
    failed_ = true;
    return;
  }
  const bool negative = scan.sign();

  // value = significand * 10^(scale + exponent): zeros before the first
  // significant digit count in the scale only after the point, digits past
  // the seventeenth only before it.
  Scan::Significand significand;
  DecimalText digits;
  std::int64_t scale = 0;
  bool anyMantissaDigit = false;
  if (isDigit(scan.current())) {
    anyMantissaDigit = true;
    scan.zeros();
    scale += scan.significantDigits(significand, digits).dropped;
  }
  if (scan.current() == '.') {
    scan.next();
    if (isDigit(scan.current())) {
      anyMantissaDigit = true;
      if (significand.digitCount == 0) {
        scale -= scan.zeros();
      }
      scale -= scan.significantDigits(significand, digits).appended;
    }
  }
  Scan::Exponent exponent;
  if (anyMantissaDigit && (scan.current() == 'e' || scan.current() == 'E')) {
    exponent = scan.exponent();
  }

  double value = 0.0;
  if (significand.value != 0) {
    value = decimalToBinary64(significand.value, digits, significand.digitCount, scale + exponent.value);
    if (negative) {
      value = -value;
    }
  }
  destination = value;
  if (!anyMantissaDigit || !exponent.complete || scan.current() == endOfText) {
    failed_ = true;
  }
  scan.handBack();
}

void CaseReader::readCaseRecord(kernel::CaseRecord& record) {
  readInteger(record.n);
  for (double* field : {&record.a, &record.b, &record.c, &record.d, &record.x0, &record.y0, &record.z0, &record.u0,
                        &record.x1, &record.y1, &record.z1, &record.u1}) {
    readReal(*field);
  }
}

}  // namespace formats
