#pragma once
// ReportWriter: writes report lines to one output stream, standard output or
// a results file (created when absent, emptied at once when present).
//
// Every newline, in a literal or from endLine, goes out as CR LF. Text
// collects in a line buffer that endLine hands to the operating system in one
// write, so every completed line is in the file at once and a run killed at
// any moment leaves only whole lines. Text written without a line end goes
// out with the next line end, on flush(), or when the writer is destroyed.
// writeLine takes a line formatted once for several streams (ReportLine) and
// hands it over in the same one write, together with any text before it.
// After a write error every later write to the stream is dropped, and a
// results file is cut back to its last whole line; the error is remembered
// for hadWriteError(), the writers themselves report nothing. On a regular
// file each write is a io::WholeLineWrite: a stop signal waits for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/report_line.h"
#include "io/file_channel.h"
#include "kernel/case_record.h"

namespace formats {

class ReportWriter {
 public:
  struct StandardOutput {};

  explicit ReportWriter(const char* path);
  explicit ReportWriter(StandardOutput);
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;
  ~ReportWriter();

  bool isOpen() const { return channel_.isOpen(); }

  void writeText(std::string_view literal);
  void writeCount(std::int32_t value);
  void writeReal(double value);
  void endLine();

  void writeLine(const ReportLine& line);

  void writeCountLine(std::int32_t caseCount);
  void writeCaseHeaderLine(std::int32_t caseIndex, std::int32_t stepCount);
  void writeResultsLine(const kernel::KernelResult& result);

  // Hands pending text to the stream without ending a line.
  void flush();
  // Results files: flushes and closes; false when the close fails.
  bool close();
  // Whether any write, or the close, has failed on an open stream.
  bool hadWriteError() const { return writeFailed_; }

 private:
  void append(const char* bytes, std::size_t size);
  template <typename Number, char* (*format)(Number, char*)>
  void writeNumber(Number value);
  // Hands bytes to the stream in one write; after a failure, drops them.
  void deliver(const char* bytes, std::size_t size);

  io::FileChannel channel_;
  bool isRegularFile_;
  bool writeFailed_ = false;
  unsigned long long bytesWritten_ = 0;
  unsigned long long bytesInWholeLines_ = 0;
  std::size_t pendingSize_ = 0;
  std::array<char, 1024> pending_;
};

}  // namespace formats
