#pragma once
// FileChannel: an unbuffered byte channel on an operating-system file
// descriptor, opened in binary mode so that no layer below us translates
// newlines (the writers produce CR LF themselves) or ends input at a Ctrl-Z.
// Nothing here locks the file against other processes.

#include <cstddef>

namespace io {

class FileChannel {
 public:
  FileChannel() = default;
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  FileChannel(FileChannel&& other) noexcept;
  FileChannel& operator=(FileChannel&& other) noexcept;
  ~FileChannel();

  // An existing file for reading; a directory does not count as open.
  static FileChannel openForReading(const char* path);
  // Created when absent, cut to length 0 when present.
  static FileChannel openForWriting(const char* path);
  // Standard output, switched to binary mode where the platform has text mode.
  static FileChannel standardOutput();
  // Takes over a descriptor opened elsewhere, positioned where reading starts.
  static FileChannel adoptDescriptor(int descriptor);

  bool isOpen() const { return descriptor_ >= 0; }
  // Whether the descriptor is a regular file (not a pipe, terminal or FIFO).
  bool isRegularFile() const;

  // Up to size bytes; 0 at the end of the file or on a read error.
  std::size_t readSome(char* buffer, std::size_t size);
  // Whether a read failed (EIO, say) rather than met the end of the file.
  bool hadReadError() const { return readFailed_; }
  // All bytes or false; retries interrupted and partial writes.
  bool writeAll(const char* bytes, std::size_t size) noexcept;
  // Cuts a file opened here to size bytes; false where that is impossible.
  bool truncate(unsigned long long size) noexcept;
  // Closes a file opened here; false when the close fails. Standard output
  // is left open for the process to close.
  bool close();

 private:
  explicit FileChannel(int descriptor, bool owned) : descriptor_(descriptor), owned_(owned) {}

  int descriptor_ = -1;
  bool owned_ = false;
  bool readFailed_ = false;
};

}  // namespace io
