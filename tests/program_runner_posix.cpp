// The programs run as child processes of the test: fork, then exec, with
// the standard streams set up between the two.
#include "program_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// runAndWait reports a killed child as 128 plus its signal number, so the header's literal 9 must
// stay equal to SIGKILL.
static_assert(killedExitStatus == 128 + SIGKILL);

namespace {

// A line "<key>:\t<value>" of /proc/<pid>/status, empty when absent.
std::string statusField(const std::string& pid, const std::string& key) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon is part of the comparison, so a key never matches a longer one that begins with
    // the same letters.
    if (line.compare(0, key.size() + 1, key + ":") == 0) {
      const std::size_t start = line.find_first_not_of(" \t", key.size() + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
  }
  return {};
}

// The high-water mark of the child's resident set once it runs the program
// (before exec it is still a copy of this process), or -1.
long programHighWaterKiB(pid_t child) {
  // Exec gives the child a new process name, so an equal name is taken to mean that exec has not
  // happened yet. A program named like the test reads -1 throughout, and runAndWait then falls
  // back on ru_maxrss.
  static const std::string ownName = statusField("self", "Name");
  const std::string pid = std::to_string(child);
  if (statusField(pid, "Name") == ownName) {
    return -1;
  }
  const std::string highWater = statusField(pid, "VmHWM");
  // stol stops at the unit: "5120 kB" gives 5120. A child that has ended but is not yet waited for
  // has no such line and gives -1.
  return highWater.empty() ? -1 : std::stol(highWater);
}

// Shared by the four run functions below. A null timeLimit selects a blocking wait, and stopWhen
// is then not asked; otherwise the child is polled.
ProgramRun runAndWait(const std::string& program, const ScratchDirectory& directory, const char* stdoutPath,
                      const std::vector<std::string>& arguments, const std::chrono::milliseconds* timeLimit,
                      const std::function<bool()>& stopWhen, const StandardStreams& streams = {},
                      const ChildSetup& setup = {}) {
  std::vector<std::string> words = setup.launcher;
  if (const char* emulator = std::getenv("RECURRENCE_TEST_EMULATOR"); emulator != nullptr && *emulator != '\0') {
    std::istringstream split(emulator);
    for (std::string word; split >> word;) {
      words.push_back(word);
    }
  }
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of words, which must not change from here on. The list is
  // built before the fork because allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  // The captures lie beside the scratch directory, as in x.stdout next to x, so that files() does
  // not list them and the program does not find them in its working directory.
  const std::filesystem::path outCapture =
      directory.path().parent_path() / (directory.path().filename().string() + ".stdout");
  const std::filesystem::path errCapture =
      directory.path().parent_path() / (directory.path().filename().string() + ".stderr");
  const std::string outTarget = stdoutPath != nullptr ? std::string(stdoutPath) : outCapture.string();

  // Without O_CLOEXEC the program would inherit the reading end too, and its writes would not fail
  // once the test closes its own.
  int outputPipe[2] = {-1, -1};
  if (streams.outputReaderTakes > 0 && ::pipe2(outputPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec. The descriptors
    // opened here close at exec; their copies on 0, 1 and 2 stay.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out =
        outputPipe[1] >= 0 ? outputPipe[1] : ::open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errCapture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The files are opened before chdir, so a relative stdoutPath counts from the test's working
    // directory, not from the scratch directory.
    if (in < 0 || out < 0 || err < 0 || ::chdir(directory.path().c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (streams.inputClosed) {
      ::close(0);
    }
    if (streams.outputClosed) {
      ::close(1);
    }
    if (streams.errorClosed) {
      ::close(2);
    }
    // The program meets SIGPIPE as a shell would start it, not as this test is.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    // Hard and soft limit are equal, so an unprivileged program cannot raise it again. It covers a
    // captured standard output as well, since that is a regular file.
    if (setup.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::_exit(127);
      }
    }
    struct sigaction fileSizeAction {};
    // An ignored signal and the signal mask both survive exec, which is how the program comes to
    // start in the state asked for. Both are set explicitly, whatever the test process inherited.
    fileSizeAction.sa_handler = setup.fileSizeSignal == ChildSetup::Signal::ignored ? SIG_IGN : SIG_DFL;
    ::sigaction(SIGXFSZ, &fileSizeAction, nullptr);
    sigset_t fileSizeSignal;
    sigemptyset(&fileSizeSignal);
    sigaddset(&fileSizeSignal, SIGXFSZ);
    ::sigprocmask(setup.fileSizeSignal == ChildSetup::Signal::blocked ? SIG_BLOCK : SIG_UNBLOCK, &fileSizeSignal,
                  nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  std::string piped;
  // The test's copy of the writing end must go first, or the read below would not see end of file
  // when the program exits.
  if (outputPipe[0] >= 0) {
    ::close(outputPipe[1]);
    piped.resize(streams.outputReaderTakes);
    std::size_t got = 0;
    // A pipe may hand over fewer bytes than asked, so reading goes on until the count is reached
    // or the output ends. If 10 bytes are wanted and the program writes 4, piped is cut to 4.
    while (got < piped.size()) {
      const ssize_t part = ::read(outputPipe[0], piped.data() + got, piped.size() - got);
      if (part > 0) {
        got += static_cast<std::size_t>(part);
      } else if (part == 0 || errno != EINTR) {
        break;
      }
    }
    piped.resize(got);
    ::close(outputPipe[0]);
  }
  ProgramRun run;
  int status = 0;
  rusage usage{};
  long highWaterKiB = -1;
  if (timeLimit == nullptr) {
    while (::wait4(child, &status, 0, &usage) < 0) {
    }
  } else {
    const auto deadline = std::chrono::steady_clock::now() + *timeLimit;
    for (;;) {
      const pid_t ended = ::wait4(child, &status, WNOHANG, &usage);
      if (ended == child) {
        break;
      }
      if (ended < 0 && errno != EINTR) {
        throw std::runtime_error("wait4 failed");
      }
      // The mark only grows, so the latest reading replaces the earlier one, and a -1 leaves it as
      // it was.
      if (const long seen = programHighWaterKiB(child); seen >= 0) {
        highWaterKiB = seen;
      }
      // stopWhen is not asked once the deadline has passed. The wait after the kill reaps the
      // child and fills status and usage. A child that ends just before the kill still counts as
      // stopped, but keeps its own exit status.
      if (!run.stopped && (std::chrono::steady_clock::now() >= deadline || (stopWhen && stopWhen()))) {
        ::kill(child, SIGKILL);
        run.stopped = true;
        while (::wait4(child, &status, 0, &usage) < 0) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  run.peakResidentKiB = highWaterKiB >= 0 ? highWaterKiB : usage.ru_maxrss;
  // A child that could not be set up or executed shows as 127, like a command a shell cannot find.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // With stdoutPath given and no pipe, standardOutput stays empty.
  if (outputPipe[0] >= 0) {
    run.standardOutput = piped;
  } else if (stdoutPath == nullptr) {
    run.standardOutput = readWholeFile(outCapture);
  }
  run.standardError = readWholeFile(errCapture);
  // The output capture does not exist when a pipe or stdoutPath took its place; the error_code
  // form lets that pass.
  std::error_code ignored;
  std::filesystem::remove(outCapture, ignored);
  std::filesystem::remove(errCapture, ignored);
  return run;
}

}  // namespace

bool programsRunEmulated() {
  const char* emulator = std::getenv("RECURRENCE_TEST_EMULATOR");
  return emulator != nullptr && *emulator != '\0';
}

ProgramRun runProgram(const std::string& program, const ScratchDirectory& directory, const char* stdoutPath,
                      const std::vector<std::string>& arguments) {
  return runAndWait(program, directory, stdoutPath, arguments, nullptr, {});
}

ProgramRun runProgramWithStreams(const std::string& program, const ScratchDirectory& directory,
                                 const StandardStreams& streams) {
  return runAndWait(program, directory, nullptr, {}, nullptr, {}, streams);
}

ProgramRun runProgramWithSetup(const std::string& program, const ScratchDirectory& directory, const ChildSetup& setup) {
  return runAndWait(program, directory, setup.stdoutPath, {}, nullptr, {}, {}, setup);
}

ProgramRun runProgramUntil(const std::string& program, const ScratchDirectory& directory,
                           std::chrono::milliseconds timeLimit, const std::function<bool()>& stopWhen,
                           const char* stdoutPath) {
  return runAndWait(program, directory, stdoutPath, {}, &timeLimit, stopWhen);
}

}  // namespace testing_support
