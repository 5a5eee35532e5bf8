// The report writer on arbitrary sequences of writes, against a model: the
// file must hold exactly the text written, every newline as CR LF, and
// after each line end or flush() everything written so far must be in the
// file (no byte held back or lost at the edges of the line buffer).
//
// Input: a sequence of operations, each a byte choosing it and then its
// operands: text of up to 63 bytes (newlines included), a count, a real, a
// line end, a flush, or one of the report lines.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/number_format.h"
#include "formats/report_writer.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ == size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  T value() {
    unsigned char bytes[sizeof(T)] = {};
    for (unsigned char& b : bytes) {
      b = byte();
    }
    return std::bit_cast<T>(bytes);
  }
  std::string_view text(std::size_t length) {
    length = length < size_ - at_ ? length : size_ - at_;
    const std::string_view piece(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return piece;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

const std::string& scratchPath() {
  static const std::string path = [] {
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") + "/report_writer_fuzz." +
           std::to_string(::getpid());
  }();
  static const bool removedAtExit = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)removedAtExit;
  return path;
}

long long fileSize() {
  struct stat status;
  return ::stat(scratchPath().c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

[[noreturn]] void fail(const char* what, long long expected, long long actual) {
  std::fprintf(stderr, "%s: expected %lld, got %lld\n", what, expected, actual);
  std::abort();
}

void addText(std::string& model, std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      model += "\r\n";
    } else {
      model += c;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  std::string model;
  {
    formats::ReportWriter writer(scratchPath().c_str());
    if (!writer.isOpen()) {
      fail("scratch file not open", 1, 0);
    }
    while (!input.empty()) {
      bool settled = false;  // everything written so far must be in the file
      switch (input.byte() % 9) {
        case 0:
        case 1: {
          const std::string_view text = input.text(input.byte() % 64);
          writer.writeText(text);
          addText(model, text);
          break;
        }
        case 2: {
          const auto count = input.value<std::int32_t>();
          writer.writeCount(count);
          model += formats::formatCount(count);
          break;
        }
        case 3: {
          const auto real = input.value<double>();
          writer.writeReal(real);
          model += formats::formatReal(real);
          break;
        }
        case 4:
          writer.endLine();
          model += "\r\n";
          settled = true;
          break;
        case 5:
          writer.flush();
          settled = true;
          break;
        case 6: {
          const auto count = input.value<std::int32_t>();
          writer.writeCountLine(count);
          model += formats::formatCount(count) + "\r\n";
          settled = true;
          break;
        }
        case 7: {
          const auto index = input.value<std::int32_t>();
          const auto steps = input.value<std::int32_t>();
          writer.writeCaseHeaderLine(index, steps);
          model += " Test   " + formats::formatCount(index) + " n = " + formats::formatCount(steps) + " end \r\n";
          settled = true;
          break;
        }
        default: {
          kernel::KernelResult result;
          result.x = input.value<double>();
          result.y = input.value<double>();
          result.z = input.value<double>();
          result.u = input.value<double>();
          writer.writeResultsLine(result);
          model += " x " + formats::formatReal(result.x) + " y " + formats::formatReal(result.y) + " z " +
                   formats::formatReal(result.z) + " u " + formats::formatReal(result.u) + "\r\n";
          settled = true;
          break;
        }
      }
      const long long inFile = fileSize();
      if (settled ? inFile != static_cast<long long>(model.size()) : inFile > static_cast<long long>(model.size())) {
        fail("bytes in the file", static_cast<long long>(model.size()), inFile);
      }
    }
    if (writer.hadWriteError()) {
      fail("write error", 0, 1);
    }
  }
  std::FILE* file = std::fopen(scratchPath().c_str(), "rb");
  std::string written;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    written.append(buffer, got);
  }
  std::fclose(file);
  if (written != model) {
    std::size_t first = 0;
    while (first < written.size() && first < model.size() && written[first] == model[first]) {
      ++first;
    }
    fail("first differing byte", static_cast<long long>(first), static_cast<long long>(written.size()));
  }
  return 0;
}
