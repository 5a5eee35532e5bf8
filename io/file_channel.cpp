#include "io/file_channel.h"

#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace io {
namespace {

#ifdef _WIN32
constexpr int readFlags = _O_RDONLY | _O_BINARY;
constexpr int writeFlags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY;
constexpr int createMode = _S_IREAD | _S_IWRITE;
int openFile(const char* path, int flags, int mode) { return _open(path, flags, mode); }
int closeFile(int fd) { return _close(fd); }
long long readFile(int fd, char* buffer, std::size_t size) {
  return _read(fd, buffer, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}
long long writeFile(int fd, const char* bytes, std::size_t size) {
  return _write(fd, bytes, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}
bool isDirectory(int fd) {
  struct _stat64 status;
  return _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}
bool isRegular(int fd) {
  struct _stat64 status;
  return _fstat64(fd, &status) == 0 && (status.st_mode & _S_IFREG) != 0;
}
bool waitUntilWritable(int) { return false; }
bool truncateFile(int fd, unsigned long long size) { return _chsize_s(fd, static_cast<long long>(size)) == 0; }
#else
constexpr int readFlags = O_RDONLY | O_CLOEXEC;
constexpr int writeFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
constexpr int createMode = 0666;
int openFile(const char* path, int flags, int mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
int closeFile(int fd) { return ::close(fd); }
long long readFile(int fd, char* buffer, std::size_t size) { return ::read(fd, buffer, size); }
long long writeFile(int fd, const char* bytes, std::size_t size) { return ::write(fd, bytes, size); }
bool isDirectory(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}
bool isRegular(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}
bool truncateFile(int fd, unsigned long long size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }
// A non-blocking standard output refuses data for a while rather than for good.
bool waitUntilWritable(int fd) {
  pollfd request{fd, POLLOUT, 0};
  return ::poll(&request, 1, -1) > 0 && (request.revents & (POLLERR | POLLNVAL)) == 0;
}
#endif

}  // namespace

FileChannel::FileChannel(FileChannel&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      owned_(std::exchange(other.owned_, false)),
      readFailed_(std::exchange(other.readFailed_, false)) {}

FileChannel& FileChannel::operator=(FileChannel&& other) noexcept {
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    owned_ = std::exchange(other.owned_, false);
    readFailed_ = std::exchange(other.readFailed_, false);
  }
  return *this;
}

FileChannel::~FileChannel() { close(); }

FileChannel FileChannel::openForReading(const char* path) {
  const int fd = openFile(path, readFlags, 0);
  if (fd < 0) {
    return FileChannel();
  }
  if (isDirectory(fd)) {
    closeFile(fd);
    return FileChannel();
  }
  return FileChannel(fd, true);
}

FileChannel FileChannel::openForWriting(const char* path) {
  return FileChannel(openFile(path, writeFlags, createMode), true);
}

FileChannel FileChannel::standardOutput() {
#ifdef _WIN32
  _setmode(1, _O_BINARY);
#endif
  return FileChannel(1, false);
}

FileChannel FileChannel::adoptDescriptor(int descriptor) { return FileChannel(descriptor, true); }

bool FileChannel::isRegularFile() const { return descriptor_ >= 0 && isRegular(descriptor_); }

std::size_t FileChannel::readSome(char* buffer, std::size_t size) {
  if (descriptor_ < 0) {
    return 0;
  }
  for (;;) {
    const long long got = readFile(descriptor_, buffer, size);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      readFailed_ = true;
      return 0;
    }
  }
}

bool FileChannel::writeAll(const char* bytes, std::size_t size) noexcept {
  if (descriptor_ < 0) {
    return false;
  }
  while (size > 0) {
    const long long written = writeFile(descriptor_, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable(descriptor_)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool FileChannel::truncate(unsigned long long size) noexcept {
  return descriptor_ >= 0 && owned_ && truncateFile(descriptor_, size);
}

bool FileChannel::close() {
  const int fd = std::exchange(descriptor_, -1);
  const bool owned = std::exchange(owned_, false);
  if (fd < 0 || !owned) {
    return true;
  }
  return closeFile(fd) == 0;
}

}  // namespace io
