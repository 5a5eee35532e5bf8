#pragma once
// ReportLine: one shared report line formatted once, CR LF included, so that
// the streams that get the same line get the same bytes without formatting
// them again. Numbers as formatCount and formatReal write them.
//
// caseHeaderLine: " Test   " caseIndex " n = " stepCount " end ".
// resultsLine: " x " x " y " y " z " z " u " u.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel/case_record.h"

namespace formats {

class ReportLine {
 public:
  std::string_view text() const { return {bytes_.data(), size_}; }

 private:
  friend ReportLine caseHeaderLine(std::int32_t caseIndex, std::int32_t stepCount);
  friend ReportLine resultsLine(const kernel::KernelResult& result);
  template <std::size_t N>
  void add(const char (&literal)[N]);
  void addCount(std::int32_t value);
  void addReal(double value);

  // The longest line, a results line of four 13-character reals, is 66 bytes.
  std::array<char, 80> bytes_;
  std::size_t size_ = 0;
};

ReportLine caseHeaderLine(std::int32_t caseIndex, std::int32_t stepCount);
ReportLine resultsLine(const kernel::KernelResult& result);

}  // namespace formats
