#pragma once
// Runs a built program in a scratch directory and captures what it leaves:
// the bytes of standard output and standard error, and its exit status.
// On POSIX systems by fork and exec (program_runner_posix.cpp); where the
// tests run under an emulator (a cross build), the environment variable
// RECURRENCE_TEST_EMULATOR names it, with its arguments. On Windows by
// CreateProcess (program_runner_windows.cpp), under wine in a cross build
// as the test itself is.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The status of a run that runProgramUntil killed: SIGKILL's on POSIX, the
// code TerminateProcess gives on Windows.
inline constexpr int killedExitStatus = 128 + 9;

struct ProgramRun {
  std::string standardOutput;
  std::string standardError;
  // 0-255, or 128 + signal number; on Windows the exit code, with the -1 the
  // programs return as 255, what a POSIX shell shows.
  int exitStatus = -1;
  bool stopped = false;  // killed by runProgramUntil before it ended
  // The program's peak resident set in KiB. Under runProgramUntil, its high-
  // water mark as last seen while it ran. Otherwise, or when it ended before
  // it was seen, the child's ru_maxrss, which also counts what the child had
  // as a fork of this process before the program started. On Windows the
  // process's peak working set.
  long peakResidentKiB = 0;
};

// A fresh, empty directory that is removed when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

  void writeFile(const char* name, const std::string& bytes) const;
  std::string readFile(const char* name) const;  // empty when absent
  // Every regular file in the directory, by name, with its bytes.
  std::map<std::string, std::string> files() const;

 private:
  std::filesystem::path path_;
};

// Runs program with the directory as its working directory and the given
// arguments. stdoutPath, when given, replaces the capture of standard output
// (for instance /dev/full).
ProgramRun runProgram(const std::string& program, const ScratchDirectory& directory, const char* stdoutPath = nullptr,
                      const std::vector<std::string>& arguments = {});

// How the program's standard streams are set up: by default standard input
// is /dev/null and standard output and standard error are captured. Any of
// the three can be closed before the program starts. With outputReaderTakes
// above 0, standard output is a pipe from which this many bytes are read into
// standardOutput before the reading end is closed, as by `| head -c`.
struct StandardStreams {
  bool inputClosed = false;
  bool outputClosed = false;
  bool errorClosed = false;
  std::size_t outputReaderTakes = 0;
};

ProgramRun runProgramWithStreams(const std::string& program, const ScratchDirectory& directory,
                                 const StandardStreams& streams);

#ifndef _WIN32
// POSIX only. How the child is set up besides its streams: launcher words run before the
// program (strace and its options, say), a file-size limit (RLIMIT_FSIZE, in
// bytes, none when negative) and how SIGXFSZ stands when the program starts.
// stdoutPath as for runProgram.
struct ChildSetup {
  enum class Signal { defaultAction, ignored, blocked };
  std::vector<std::string> launcher;
  long long fileSizeLimit = -1;
  Signal fileSizeSignal = Signal::defaultAction;
  const char* stdoutPath = nullptr;
};

ProgramRun runProgramWithSetup(const std::string& program, const ScratchDirectory& directory, const ChildSetup& setup);
#endif

// runProgram for a program that may run long or for ever: it is killed (with
// SIGKILL, or by TerminateProcess) once it has run for timeLimit, or as soon as stopWhen (asked about
// every millisecond) returns true.
ProgramRun runProgramUntil(const std::string& program, const ScratchDirectory& directory,
                           std::chrono::milliseconds timeLimit, const std::function<bool()>& stopWhen = {},
                           const char* stdoutPath = nullptr);

std::string readWholeFile(const std::filesystem::path& path);

// Whether the programs run under an emulator (qemu-user, wine), whose own
// memory counts in peakResidentKiB.
bool programsRunEmulated();

// How a line the programs write to standard error ends: the C runtime's
// text mode makes LF CR LF on Windows.
#ifdef _WIN32
inline constexpr const char* standardErrorLineEnd = "\r\n";
#else
inline constexpr const char* standardErrorLineEnd = "\n";
#endif

}  // namespace testing_support
