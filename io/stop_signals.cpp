#include "io/stop_signals.h"

#ifdef _WIN32
#include <cstdlib>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace io {

#ifndef _WIN32
namespace {

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The default action again, then the signal once more: the process ends as
// if no handler had ever been installed, with the status a shell and a
// batch scheduler expect. Inside a handler the signal is blocked, so it is
// unblocked first for the raise to take effect at once, before any other
// stop signal that arrived meanwhile. Only async-signal-safe calls.
[[noreturn]] void endBySignal(int signal) {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  sigset_t thisSignal;
  sigemptyset(&thisSignal);
  sigaddset(&thisSignal, signal);
  ::sigprocmask(SIG_UNBLOCK, &thisSignal, nullptr);
  ::raise(signal);
  // Not reached: the default action of a stop signal ends the process.
  ::_exit(128 + signal);
}

extern "C" void onStopSignal(int signal) {
  if (stop_signal_state::lineBeingWritten != 0) {
    if (stop_signal_state::deferredSignal == 0) {
      stop_signal_state::deferredSignal = signal;
    }
    return;
  }
  endBySignal(signal);
}

}  // namespace

void installStopSignalHandlers() {
  struct sigaction handler {};
  handler.sa_handler = onStopSignal;
  // The three never interrupt each other's handler; SA_RESTART lets a write
  // or read that a deferred signal interrupted go on as if nothing happened.
  sigemptyset(&handler.sa_mask);
  for (const int signal : stopSignals) {
    sigaddset(&handler.sa_mask, signal);
  }
  handler.sa_flags = SA_RESTART;
  for (const int signal : stopSignals) {
    struct sigaction atStart {};
    if (::sigaction(signal, nullptr, &atStart) == 0 && atStart.sa_handler != SIG_IGN) {
      ::sigaction(signal, &handler, nullptr);
    }
  }
}

void endByDeferredStopSignal() { endBySignal(stop_signal_state::deferredSignal); }

#else
// The Windows C runtime runs a console interrupt's handler on a thread of
// its own, where a wait for the writer would be a race: left as it is.
void installStopSignalHandlers() {}

void endByDeferredStopSignal() { std::abort(); }
#endif

}  // namespace io
