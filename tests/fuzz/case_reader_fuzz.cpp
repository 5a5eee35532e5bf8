// The case reader on arbitrary bytes, against a transcription of the reading
// rules of formats/case_reader.h that shares no code with the reader.
//
// Input: two bytes choose the kind of each read (bit i % 16 set: a real;
// both bytes zero: the order of a case file, a count and then records of an
// integer and 12 reals), the rest is the text. The reads go on until the
// reader is failed, and a few more after that. Every read must leave the
// same value in its destination (or leave it alone) and the same failed
// state as the rules give; since each rule also fixes where a read stops,
// a read that takes too much or too little shows in the reads after it.

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "formats/case_reader.h"

namespace {

[[noreturn]] void fail(const char* what, std::size_t readIndex, std::uint64_t expected, std::uint64_t actual) {
  std::fprintf(stderr, "read %zu: %s: expected 0x%016llx, got 0x%016llx\n", readIndex, what,
               static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual));
  std::abort();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What one read should do: store value or nothing, and whether the reader
// is failed afterwards.
template <typename T>
struct Outcome {
  bool stores = false;
  T value{};
  bool failedAfter = false;
};

class RuleModel {
 public:
  explicit RuleModel(std::string_view text) : text_(text) {}

  Outcome<std::int32_t> readInteger() {
    Outcome<std::int32_t> outcome;
    if (!startRead()) {
      outcome.failedAfter = true;
      return outcome;
    }
    bool negative = false;
    if (at('+') || at('-')) {
      negative = text_[position_++] == '-';
    }
    const std::size_t first = position_;
    while (position_ < text_.size() && isDigit(text_[position_])) {
      ++position_;
    }
    if (position_ == first) {
      failed_ = true;
      outcome.failedAfter = true;
      return outcome;
    }
    std::size_t significant = first;
    while (significant < position_ && text_[significant] == '0') {
      ++significant;
    }
    // Ten digits hold every value up to 9999999999, well past either limit.
    bool outOfRange = position_ - significant > 10;
    std::int64_t value = 0;
    if (!outOfRange) {
      for (std::size_t i = significant; i < position_; ++i) {
        value = value * 10 + (text_[i] - '0');
      }
      value = negative ? -value : value;
      outOfRange = value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max();
    }
    outcome.stores = true;
    if (outOfRange) {
      outcome.value = negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
      failed_ = true;
    } else {
      outcome.value = static_cast<std::int32_t>(value);
    }
    if (position_ == text_.size()) {
      failed_ = true;
    }
    outcome.failedAfter = failed_;
    return outcome;
  }

  Outcome<double> readReal() {
    Outcome<double> outcome;
    if (!startRead()) {
      outcome.failedAfter = true;
      return outcome;
    }
    // The token as strtod is to see it: the sign, the mantissa with every
    // significant digit after the 17th turned into 0 (which is what dropping
    // it means), and the exponent when it has digits.
    std::string token;
    if (at('+') || at('-')) {
      token += text_[position_++];
    }
    int significantDigits = 0;
    bool anyMantissaDigit = false;
    bool anyNonZeroDigit = false;
    const auto takeDigits = [&] {
      while (position_ < text_.size() && isDigit(text_[position_])) {
        char digit = text_[position_++];
        anyMantissaDigit = true;
        if (digit != '0' || significantDigits > 0) {
          anyNonZeroDigit = true;
          if (++significantDigits > 17) {
            digit = '0';
          }
        }
        token += digit;
      }
    };
    takeDigits();
    if (at('.')) {
      token += text_[position_++];
      takeDigits();
    }
    bool exponentComplete = true;
    if (anyMantissaDigit && (at('e') || at('E'))) {
      std::string exponent(1, text_[position_++]);
      if (at('+') || at('-')) {
        exponent += text_[position_++];
      }
      exponentComplete = false;
      while (position_ < text_.size() && isDigit(text_[position_])) {
        exponent += text_[position_++];
        exponentComplete = true;
      }
      if (exponentComplete) {
        token += exponent;
      }
    }

    outcome.stores = true;
    outcome.value = 0.0;
    if (anyNonZeroDigit) {
      char* end = nullptr;
      errno = 0;
      outcome.value = std::strtod(token.c_str(), &end);  // ERANGE still comes with the right value
      if (end != token.c_str() + token.size()) {
        std::fprintf(stderr, "strtod stopped early in \"%s\"\n", token.c_str());
        std::abort();
      }
    }
    if (!anyMantissaDigit || !exponentComplete || position_ == text_.size()) {
      failed_ = true;
    }
    outcome.failedAfter = failed_;
    return outcome;
  }

  bool isFailed() const { return failed_; }

 private:
  bool at(char c) const { return position_ < text_.size() && text_[position_] == c; }

  // Skips whitespace; false when the read is to fail without storing.
  bool startRead() {
    if (failed_) {
      return false;
    }
    while (position_ < text_.size() && isBlank(text_[position_])) {
      ++position_;
    }
    if (position_ == text_.size()) {
      failed_ = true;
      return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

bool readsReal(std::uint16_t schedule, std::size_t readIndex) {
  if (schedule == 0) {
    return readIndex % 13 != 0;
  }
  return (schedule >> (readIndex % 16) & 1) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const auto schedule = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  RuleModel model(text);
  auto reader = std::make_unique<formats::CaseReader>(formats::CaseReader::InMemoryText{text});
  if (reader->isFailed()) {
    fail("failed before the first read", 0, 0, 1);
  }
  // Every read that succeeds takes at least one character, so this bound is
  // reached only by a reader that stopped consuming.
  const std::size_t readLimit = text.size() + 8;
  std::size_t readsAfterFailure = 0;
  for (std::size_t readIndex = 0; readsAfterFailure < 4; ++readIndex) {
    if (readIndex > readLimit) {
      fail("the reader never fails", readIndex, 1, 0);
    }
    if (readsReal(schedule, readIndex)) {
      // A NaN that the reader never produces marks an untouched destination.
      const double untouched = std::bit_cast<double>(std::uint64_t{0x7ff4'0000'0000'0000} + readIndex);
      double destination = untouched;
      reader->readReal(destination);
      const Outcome<double> expected = model.readReal();
      const double expectedValue = expected.stores ? expected.value : untouched;
      if (std::bit_cast<std::uint64_t>(destination) != std::bit_cast<std::uint64_t>(expectedValue)) {
        fail("real value", readIndex, std::bit_cast<std::uint64_t>(expectedValue),
             std::bit_cast<std::uint64_t>(destination));
      }
    } else {
      // Varied, so that a store of one fixed value cannot pass for none.
      const auto untouched = static_cast<std::int32_t>(0x5a5a5a5a ^ static_cast<std::uint32_t>(readIndex * 40503u));
      std::int32_t destination = untouched;
      reader->readInteger(destination);
      const Outcome<std::int32_t> expected = model.readInteger();
      const std::int32_t expectedValue = expected.stores ? expected.value : untouched;
      if (destination != expectedValue) {
        fail("integer value", readIndex, static_cast<std::uint32_t>(expectedValue),
             static_cast<std::uint32_t>(destination));
      }
    }
    if (reader->isFailed() != model.isFailed()) {
      fail("failed state", readIndex, model.isFailed(), reader->isFailed());
    }
    if (model.isFailed()) {
      ++readsAfterFailure;
    }
  }
  return 0;
}
