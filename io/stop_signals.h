#pragma once
// Stop signals and whole lines. SIGTERM, SIGINT and SIGHUP end a run killed
// by that signal, as their default action does, but never in the middle of
// a line written to a regular file: a signal that arrives while such a line
// is being written (a WholeLineWrite) waits until the line is in the file,
// or cut back after a failed write, and then ends the process. At any other
// moment it ends the process at once, so a long case is not run to its end
// first. A write to a pipe, terminal or FIFO is not waited for: a reader
// that has stopped reading must not keep a stopped process alive.
//
// installStopSignalHandlers: called in main before any file is opened (a
// signal before it meets the default action, with no results file open).
// A signal ignored at start (nohup, a background job) stays ignored, and
// the inherited signal mask is kept. A second stop signal while a line is
// being finished is not lost: the process still ends, by the first one.
// POSIX only; on Windows nothing is installed.
//
// WholeLineWrite costs two stores and a load, no system call: the signal
// handler reads the state below, the one global state of this component.

#include <csignal>

namespace io {

namespace stop_signal_state {
// Set while a line goes to a regular file.
inline volatile std::sig_atomic_t lineBeingWritten = 0;
// The first stop signal that arrived during that write, or 0.
inline volatile std::sig_atomic_t deferredSignal = 0;
}  // namespace stop_signal_state

void installStopSignalHandlers();

// Ends the process by the deferred signal; called once its line is written.
[[noreturn]] void endByDeferredStopSignal();

// Held around the write of one line, or of lines that go out together, to a
// stream; a stop signal waits for it only when waitedFor (a regular file).
// No branch on waitedFor: a signal is only ever deferred while it was true.
class WholeLineWrite {
 public:
  explicit WholeLineWrite(bool waitedFor) { stop_signal_state::lineBeingWritten = waitedFor ? 1 : 0; }
  WholeLineWrite(const WholeLineWrite&) = delete;
  WholeLineWrite& operator=(const WholeLineWrite&) = delete;
  ~WholeLineWrite() {
    stop_signal_state::lineBeingWritten = 0;
    if (stop_signal_state::deferredSignal != 0) {
      endByDeferredStopSignal();
    }
  }
};

}  // namespace io
