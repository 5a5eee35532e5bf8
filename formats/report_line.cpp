#include "formats/report_line.h"

#include <cstring>

#include "formats/number_format.h"

namespace formats {

// Each piece finds room: the lines are far shorter than the buffer, and a
// number takes at most maxNumberChars.
template <std::size_t N>
void ReportLine::add(const char (&literal)[N]) {
  std::memcpy(bytes_.data() + size_, literal, N - 1);
  size_ += N - 1;
}

void ReportLine::addCount(std::int32_t value) {
  size_ = static_cast<std::size_t>(formatCount(value, bytes_.data() + size_) - bytes_.data());
}

void ReportLine::addReal(double value) {
  size_ = static_cast<std::size_t>(formatReal(value, bytes_.data() + size_) - bytes_.data());
}

ReportLine caseHeaderLine(std::int32_t caseIndex, std::int32_t stepCount) {
  ReportLine line;
  line.add(" Test   ");
  line.addCount(caseIndex);
  line.add(" n = ");
  line.addCount(stepCount);
  line.add(" end \r\n");
  return line;
}

ReportLine resultsLine(const kernel::KernelResult& result) {
  ReportLine line;
  line.add(" x ");
  line.addReal(result.x);
  line.add(" y ");
  line.addReal(result.y);
  line.add(" z ");
  line.addReal(result.z);
  line.add(" u ");
  line.addReal(result.u);
  line.add("\r\n");
  return line;
}

}  // namespace formats
