#pragma once
// CaseReader: reads the case count and the CaseRecords of one case file, in
// file order, streaming through a fixed buffer (memory does not grow with the
// file). The text is taken byte for byte: no locale, no newline translation.
//
// Integer rule: skip whitespace; an optional sign; the decimal digits that
// follow. No digit fails; a value outside the signed 32-bit range fails and
// stores the nearer limit.
// Real rule: skip whitespace; an optional sign, digits, a point and digits,
// then, only after a mantissa digit, e or E, an optional sign and digits. The
// value of the text taken is always stored (0 without a mantissa digit; a
// bare exponent counts as none); the read fails without a mantissa digit or
// with an exponent without digits. At most the first 17 significant digits
// count (later ones are dropped), the decimal value is correctly rounded to
// binary64, too large gives infinity and still succeeds, all zeros give +0.
// Either read fails and stores nothing when only whitespace is left. A
// failed read, or one that reaches the end of the text, puts the reader in
// the failed state: every later read fails at once and stores nothing.
// A read error on the file (anything but its end) ends the text there, as
// the end would, and is remembered for hadReadError(); the reader reports
// nothing itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/file_channel.h"
#include "kernel/case_record.h"

namespace formats {

class CaseReader {
 public:
  // Text held in memory, read as if it were the whole case file.
  struct InMemoryText {
    std::string text;
  };

  explicit CaseReader(const char* path);
  explicit CaseReader(InMemoryText text);
  // A channel opened elsewhere, read from where it stands.
  explicit CaseReader(io::FileChannel channel);
  CaseReader(const CaseReader&) = delete;
  CaseReader& operator=(const CaseReader&) = delete;

  bool isOpen() const { return open_; }
  bool isFailed() const { return failed_; }
  // Whether the text ended at a read error rather than at the end of the file.
  bool hadReadError() const { return channel_.hadReadError(); }

  void readCaseCount(std::int32_t& count) { readInteger(count); }
  void readCaseRecord(kernel::CaseRecord& record);

  void readInteger(std::int32_t& destination);
  void readReal(double& destination);

 private:
  static constexpr int endOfText = -1;
  int peek();
  class Scan;  // one read's scan, and the scanners of a number's parts

  io::FileChannel channel_;
  std::string text_;  // the text of an in-memory reader
  bool open_ = false;
  bool failed_ = false;
  bool exhausted_ = false;
  const char* position_ = nullptr;
  const char* limit_ = nullptr;
  std::array<char, 1 << 16> buffer_;
};

}  // namespace formats
