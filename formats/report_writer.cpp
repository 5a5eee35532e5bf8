#include "formats/report_writer.h"

#include <cstring>

#include "formats/number_format.h"
#include "io/stop_signals.h"

namespace formats {

ReportWriter::ReportWriter(const char* path)
    : channel_(io::FileChannel::openForWriting(path)), isRegularFile_(channel_.isRegularFile()) {}

ReportWriter::ReportWriter(StandardOutput)
    : channel_(io::FileChannel::standardOutput()), isRegularFile_(channel_.isRegularFile()) {}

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
  // The pieces of a report line are short: when the line buffer has room
  // for one even if every byte were a newline, copy it in one pass.
  constexpr std::size_t shortPiece = 16;
  if (literal.size() <= shortPiece && pending_.size() - pendingSize_ >= 2 * shortPiece) {
    char* out = pending_.data() + pendingSize_;
    for (char c : literal) {
      if (c == '\n') {
        *out++ = '\r';
      }
      *out++ = c;
    }
    pendingSize_ = static_cast<std::size_t>(out - pending_.data());
    return;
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

void ReportWriter::writeLine(const ReportLine& line) {
  if (!isOpen() || writeFailed_) {
    return;
  }
  const std::string_view text = line.text();
  if (pendingSize_ == 0) {
    deliver(text.data(), text.size());
    return;
  }
  append(text.data(), text.size());
  flush();
}

void ReportWriter::writeCaseHeaderLine(std::int32_t caseIndex, std::int32_t stepCount) {
  writeLine(caseHeaderLine(caseIndex, stepCount));
}

void ReportWriter::writeResultsLine(const kernel::KernelResult& result) { writeLine(resultsLine(result)); }

void ReportWriter::flush() {
  if (pendingSize_ == 0) {
    return;
  }
  deliver(pending_.data(), pendingSize_);
  pendingSize_ = 0;
}

void ReportWriter::deliver(const char* bytes, std::size_t size) {
  if (writeFailed_) {
    return;
  }
  // A stop signal that arrives meanwhile waits until the line is in a
  // regular file whole, or cut back after a failure.
  const io::WholeLineWrite wholeLine(isRegularFile_);
  if (channel_.writeAll(bytes, size)) {
    bytesWritten_ += size;
    if (bytes[size - 1] == '\n') {
      bytesInWholeLines_ = bytesWritten_;
    }
  } else {
    // A file that filled up in the middle of a line loses that piece, so
    // that it holds whole lines only.
    writeFailed_ = true;
    channel_.truncate(bytesInWholeLines_);
  }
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
