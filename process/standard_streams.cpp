#include "process/standard_streams.h"

#ifndef _WIN32
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace process {

// The Windows C runtime holds descriptors 0 to 2 from its start, with or
// without a handle behind them, and has no SIGPIPE: nothing to do there.
void guardStandardStreams() {
#ifndef _WIN32
  // Taken in increasing order, a new descriptor is the lowest free one: the
  // one that is closed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    int taken;
    do {
      taken = ::open("/dev/null", O_RDONLY);
    } while (taken < 0 && errno == EINTR);
    // Without a /dev/null (a bare chroot, say), the read end of a pipe.
    int ends[2];
    if (taken < 0 && ::pipe(ends) == 0) {
      ::close(ends[1]);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
  // A file-size limit (ulimit -f, a batch scheduler's) then fails the write
  // with EFBIG, as a full disk fails it with ENOSPC: the results file is cut
  // back to its last whole line and the stream named, instead of the process
  // being killed with a piece of a line in the file.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#endif
}

}  // namespace process
