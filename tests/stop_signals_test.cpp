// The stop signals against the line being written, each row in a child
// process of its own (a death test): outside a waited-for line write a stop
// signal ends the process at once, during one it waits for the write's end,
// a second one does not change which ends it, and one ignored at start stays
// ignored. Standard error shows how far the child got.

#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include <unistd.h>

#include "io/stop_signals.h"

namespace {

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void say(const char* text) { (void)!::write(2, text, std::strlen(text)); }

// As a shell starts a program, whatever the test process inherited; the
// one signal given ignored, as nohup leaves SIGHUP.
void startAsAShellWould(int ignoredSignal = 0) {
  sigset_t unblocked;
  sigemptyset(&unblocked);
  for (const int signal : stopSignals) {
    std::signal(signal, signal == ignoredSignal ? SIG_IGN : SIG_DFL);
    sigaddset(&unblocked, signal);
  }
  ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

TEST(StopSignals, WaitOnlyForALineBeingWritten) {
  const struct {
    const char* name;
    void (*child)(int signal, int other);
    const char* standardError;  // as far as the child got before it was killed
  } table[] = {
      {"after a line was written",
       [](int signal, int) {
         { const io::WholeLineWrite line(true); }
         std::raise(signal);
       },
       "^$"},
      {"during a line write to a pipe or terminal",
       [](int signal, int) {
         const io::WholeLineWrite line(false);
         std::raise(signal);
       },
       "^$"},
      {"during a line write to a regular file",
       [](int signal, int) {
         {
           const io::WholeLineWrite line(true);
           std::raise(signal);
           say("line finished");
         }
         say(", went on");
       },
       "^line finished$"},
      {"twice during a line write, another signal second",
       [](int signal, int other) {
         {
           const io::WholeLineWrite line(true);
           std::raise(signal);
           std::raise(other);
           std::raise(signal);
           say("line finished");
         }
         say(", went on");
       },
       "^line finished$"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    for (int s = 0; s < 3; ++s) {
      const int signal = stopSignals[s];
      SCOPED_TRACE(::strsignal(signal));
      const auto child = [&] {
        startAsAShellWould();
        io::installStopSignalHandlers();
        row.child(signal, stopSignals[(s + 1) % 3]);
        say(", ran to the end");
        ::_exit(0);
      };
      EXPECT_EXIT(child(), testing::KilledBySignal(signal), row.standardError);
    }
  }
}

TEST(StopSignals, IgnoredAtStartStaysIgnored) {
  for (const int signal : stopSignals) {
    SCOPED_TRACE(::strsignal(signal));
    EXPECT_EXIT(
        {
          startAsAShellWould(signal);
          io::installStopSignalHandlers();
          std::raise(signal);
          {
            const io::WholeLineWrite line(true);
            std::raise(signal);
          }
          say("ran to the end");
          ::_exit(0);
        },
        testing::ExitedWithCode(0), "^ran to the end$");
  }
}

}  // namespace
