#include "formats/report_writer.h"

#include <cstring>

#include "formats/number_format.h"

namespace formats {

ReportWriter::ReportWriter(const char* path) : channel_(FileChannel::openForWriting(path)) {}

ReportWriter::ReportWriter(StandardOutput) : channel_(FileChannel::standardOutput()) {}

ReportWriter::~ReportWriter() { close(); }

void ReportWriter::append(const char* bytes, std::size_t size) {
  while (size > 0) {
    if (pendingSize_ == pending_.size()) {
      flush();
    }
    const std::size_t room = pending_.size() - pendingSize_;
    const std::size_t part = size < room ? size : room;
    std::memcpy(pending_.data() + pendingSize_, bytes, part);
    pendingSize_ += part;
    bytes += part;
    size -= part;
  }
}

void ReportWriter::writeText(std::string_view literal) {
  if (!isOpen() || writeFailed_) {
    return;
  }
  // The pieces of a report line are short and rarely hold a newline: copy
  // them in one go when the line buffer has room.
  constexpr std::size_t shortPiece = 16;
  if (literal.size() <= shortPiece && pending_.size() - pendingSize_ >= shortPiece) {
    bool newline = false;
    for (char c : literal) {
      newline |= c == '\n';
    }
    if (!newline) {
      std::memcpy(pending_.data() + pendingSize_, literal.data(), literal.size());
      pendingSize_ += literal.size();
      return;
    }
  }
  std::size_t start = 0;
  for (std::size_t newline = literal.find('\n'); newline != std::string_view::npos;
       newline = literal.find('\n', start)) {
    append(literal.data() + start, newline - start);
    append("\r\n", 2);
    start = newline + 1;
  }
  append(literal.data() + start, literal.size() - start);
}

// Numbers are formatted straight into the line buffer when it has room.
template <typename Number, char* (*format)(Number, char*)>
void ReportWriter::writeNumber(Number value) {
  if (!isOpen() || writeFailed_) {
    return;
  }
  if (pending_.size() - pendingSize_ >= maxNumberChars) {
    pendingSize_ = static_cast<std::size_t>(format(value, pending_.data() + pendingSize_) - pending_.data());
    return;
  }
  char text[maxNumberChars];
  append(text, static_cast<std::size_t>(format(value, text) - text));
}

void ReportWriter::writeCount(std::int32_t value) { writeNumber<std::int32_t, formatCount>(value); }

void ReportWriter::writeReal(double value) { writeNumber<double, formatReal>(value); }

void ReportWriter::endLine() {
  if (!isOpen() || writeFailed_) {
    return;
  }
  append("\r\n", 2);
  flush();
}

void ReportWriter::writeCountLine(std::int32_t caseCount) {
  writeCount(caseCount);
  endLine();
}

void ReportWriter::writeCaseHeaderLine(std::int32_t caseIndex, std::int32_t stepCount) {
  writeText(" Test   ");
  writeCount(caseIndex);
  writeText(" n = ");
  writeCount(stepCount);
  writeText(" end ");
  endLine();
}

void ReportWriter::writeResultsLine(const kernel::KernelResult& result) {
  writeText(" x ");
  writeReal(result.x);
  writeText(" y ");
  writeReal(result.y);
  writeText(" z ");
  writeReal(result.z);
  writeText(" u ");
  writeReal(result.u);
  endLine();
}

void ReportWriter::flush() {
  if (pendingSize_ == 0) {
    return;
  }
  if (!writeFailed_) {
    if (channel_.writeAll(pending_.data(), pendingSize_)) {
      bytesWritten_ += pendingSize_;
      if (pending_[pendingSize_ - 1] == '\n') {
        bytesInWholeLines_ = bytesWritten_;
      }
    } else {
      // A file that filled up in the middle of a line loses that piece, so
      // that it holds whole lines only.
      writeFailed_ = true;
      channel_.truncate(bytesInWholeLines_);
    }
  }
  pendingSize_ = 0;
}

bool ReportWriter::close() {
  if (!isOpen()) {
    return true;
  }
  flush();
  if (!channel_.close()) {
    writeFailed_ = true;
    return false;
  }
  return true;
}

}  // namespace formats
