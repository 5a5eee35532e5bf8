// Both programs stopped by SIGTERM, SIGINT or SIGHUP: at random moments of a
// run of many cases, every file is a prefix of a full run's made of whole
// lines and the process ends killed by the signal; a long case is not
// finished first; a standard output that no one reads does not keep a
// stopped run alive; a signal ignored at start stays ignored.
//
// STOPPED_RUNS sets the number of random moments per program (60 by default,
// 6 under an emulator).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ScratchDirectory;

constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A limit that only a run that waits for something it should not exceeds.
constexpr auto hangLimit = 60s;

struct Program {
  const char* name;
  std::string path;
  const char* resultsFile;  // the one that grows with every case
};

const Program programs[] = {
    {"solorun", SOLORUN_PATH, "out.dat"},
    {"twinrun", TWINRUN_PATH, "tout.dat"},
};

const char* emulator() {
  const char* words = std::getenv("RECURRENCE_TEST_EMULATOR");
  return words != nullptr && *words != '\0' ? words : nullptr;
}

// Fewer under an emulator, where every run is many times slower.
int runsPerProgram() {
  const char* text = std::getenv("STOPPED_RUNS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : emulator() != nullptr ? 6 : 60;
}

// Cases of a few steps with varied results, and every 400th a case of
// 20000 steps, so that some moments fall inside the kernel too.
std::string manyCases(int count) {
  std::string text = std::to_string(count) + "\n";
  char line[200];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%d %.3f %.3f %.3f %.3f %d %d %d %d %.2f %.2f %.2f %.2f\n",
                  i % 400 == 399 ? 20000 : 3 + i % 4, 0.5 + (i % 7) * 0.25, 1.0 + (i % 5) * 0.5, 2.0 - (i % 3) * 0.75,
                  1.5 + (i % 11) * 0.125, i % 9, 1 + i % 4, -(i % 6), 2 + i % 8, i * 0.01, 5.0 - i % 13, 0.5 * (i % 17),
                  3.0 + i % 2);
    text += line;
  }
  return text;
}

// The program started as a shell starts it, in the directory, whatever this
// test process inherited: the stop signals at their default action (or
// ignored, as nohup leaves SIGHUP) and unblocked, standard input /dev/null,
// standard output the descriptor given, standard error "errors.txt".
pid_t start(const Program& program, const ScratchDirectory& directory, int standardOutput, int ignoredSignal = 0) {
  std::vector<std::string> words;
  if (emulator() != nullptr) {
    std::istringstream split(emulator());
    for (std::string word; split >> word;) {
      words.push_back(word);
    }
  }
  words.push_back(program.path);
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const std::string errorPath = (directory / "errors.txt").string();

  const pid_t child = ::fork();
  if (child != 0) {
    return child;
  }
  // Only async-signal-safe calls between fork and exec.
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || err < 0 || ::chdir(directory.path().c_str()) != 0) {
    ::_exit(127);
  }
  ::dup2(in, 0);
  ::dup2(standardOutput, 1);
  ::dup2(err, 2);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  for (const int signal : stopSignals) {
    struct sigaction action {};
    action.sa_handler = signal == ignoredSignal ? SIG_IGN : SIG_DFL;
    ::sigaction(signal, &action, nullptr);
    sigaddset(&unblocked, signal);
  }
  ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// The wait status, or SIGKILL and a failure once hangLimit has passed.
int waitFor(pid_t child, std::chrono::steady_clock::time_point since) {
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() - since > hangLimit) {
      ADD_FAILURE() << "still running after " << hangLimit.count() << " s: killed";
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(200us);
  }
  return status;
}

// A whole run in a fresh directory, standard output "console.txt" in it.
struct StartedRun {
  ScratchDirectory directory;
  int consoleFd = -1;
  pid_t child = -1;
  std::chrono::steady_clock::time_point started;

  StartedRun(const Program& program, const std::string& caseFile, int ignoredSignal = 0) {
    directory.writeFile("ins.dat", caseFile);
    consoleFd = ::open((directory / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    started = std::chrono::steady_clock::now();
    child = start(program, directory, consoleFd, ignoredSignal);
  }
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;
  ~StartedRun() { ::close(consoleFd); }
  int wait() { return waitFor(child, started); }
  // Whether the program has ended; it is left to wait() to collect.
  bool ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
  }
  // Returns once the file holds at least size bytes, the program has ended
  // or hangLimit has passed.
  void waitUntilFileHolds(const char* name, std::uintmax_t size) const {
    const std::filesystem::path path = directory / name;
    for (;;) {
      std::error_code noFileYet;
      const std::uintmax_t held = std::filesystem::file_size(path, noFileYet);
      if ((!noFileYet && held >= size) || ended() || std::chrono::steady_clock::now() - started > hangLimit) {
        return;
      }
      std::this_thread::sleep_for(50us);
    }
  }
};

bool onlyWholeLines(const std::string& text) {
  if (!text.empty() && !text.ends_with("\r\n")) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '\r') != (i + 1 < text.size() && text[i + 1] == '\n')) {
      return false;
    }
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      return false;
    }
  }
  return true;
}

// What is wrong with the files a stopped run wrote, against a full run's:
// empty when every file, the console and standard error included, is a
// prefix of the full run's made of whole lines.
std::string defectsOfFiles(const std::map<std::string, std::string>& stopped,
                           const std::map<std::string, std::string>& full) {
  std::string defects;
  for (const auto& [name, bytes] : stopped) {
    const auto whole = full.find(name);
    if (name == "ins.dat") {
      continue;
    }
    if (whole == full.end()) {
      defects += name + " is not in a full run; ";
    } else if (!whole->second.starts_with(bytes)) {
      defects += name + " (" + std::to_string(bytes.size()) + " bytes) is not a prefix of the full run's; ";
    } else if (!onlyWholeLines(bytes)) {
      defects += name + " (" + std::to_string(bytes.size()) + " bytes) ends inside a line; ";
    }
  }
  return defects;
}

std::size_t sizeOf(const std::map<std::string, std::string>& files, const std::string& name) {
  const auto file = files.find(name);
  return file == files.end() ? 0 : file->second.size();
}

std::string describeStatus(int status) {
  if (WIFSIGNALED(status)) {
    return std::string("killed by ") + ::strsignal(WTERMSIG(status));
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

// The signals a running process has a handler for (SigCgt in /proc), a bit
// per signal, or 0 where there is no such line.
unsigned long long caughtSignals(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) {
      return std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return 0;
}

// The state letter of a process in /proc (R running, S sleeping, ...), or 0.
char processState(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? 0 : line[nameEnd + 2];
}

struct FullRun {
  std::map<std::string, std::string> files;
  std::chrono::microseconds took;
};

FullRun fullRun(const Program& program, const std::string& caseFile) {
  StartedRun run(program, caseFile);
  const int status = run.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describeStatus(status);
  const auto took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - run.started);
  return {run.directory.files(), took};
}

// Each of the three signals at random moments of a run, a quarter of the
// runs with a second signal right after the first. Three moments in four are
// found from the run itself: once its results file holds a random number of
// bytes, so that they fall inside the run however busy the machine is; the
// fourth is a time from the start to a little past the length of a full run
// (before any file is open, inside a long case, after the end). A run that
// ended before its signal came holds the full files; every other one is
// killed by its signal (by one of the two: a second that came before the
// first was handled goes first, the lower number). Where too few moments
// still fell inside a run, more runs are made, up to as many again; where
// even they do not give enough, the test says so and is skipped, unless a
// defect was found.
TEST(StoppedRuns, EveryFileWholeAtRandomMoments) {
  const int runs = runsPerProgram();
  const int enoughMidRun = runs >= 30 ? runs / 4 + 1 : 0;
  const std::string caseFile = manyCases(6000);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::string tooFewMidRun;
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    const FullRun full = fullRun(program, caseFile);
    const std::size_t fullSize = sizeOf(full.files, program.resultsFile);
    ASSERT_GT(fullSize, 200000u);
    std::uniform_int_distribution<long> moment(0, full.took.count() * 11 / 10);
    std::uniform_int_distribution<std::size_t> sizeReached(1, fullSize - 1);
    std::uniform_int_distribution<long> gap(0, 200);
    int made = 0, signalsSent = 0, filesChecked = 0, stoppedMidRun = 0, defects = 0;
    for (int r = 0; r < runs || (stoppedMidRun < enoughMidRun && r < 2 * runs); ++r, ++made) {
      const int first = stopSignals[r % 3];
      const int second = r % 4 == 3 ? stopSignals[(r / 4) % 3] : 0;
      const bool atTime = r % 4 == 0 && r < runs;
      const auto delay = std::chrono::microseconds(moment(random));
      const std::size_t reached = sizeReached(random);
      StartedRun run(program, caseFile);
      if (atTime) {
        std::this_thread::sleep_until(run.started + delay);
      } else {
        run.waitUntilFileHolds(program.resultsFile, reached);
      }
      ::kill(run.child, first);
      ++signalsSent;
      if (second != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
        ::kill(run.child, second);
        ++signalsSent;
      }
      const int status = run.wait();
      const std::map<std::string, std::string> files = run.directory.files();
      filesChecked += static_cast<int>(files.size()) - 1;  // all but ins.dat
      std::string defect = defectsOfFiles(files, full.files);
      const bool killedBySignal = WIFSIGNALED(status) && (WTERMSIG(status) == first || WTERMSIG(status) == second);
      const bool endedFirst = WIFEXITED(status) && WEXITSTATUS(status) == 0 && files == full.files;
      if (!killedBySignal && !endedFirst) {
        defect += describeStatus(status) + "; ";
      }
      stoppedMidRun += sizeOf(files, program.resultsFile) < fullSize;
      if (!defect.empty()) {
        ++defects;
        ADD_FAILURE() << ::strsignal(first) << (second != 0 ? std::string(", then ") + ::strsignal(second) : "")
                      << (atTime ? " after " + std::to_string(delay.count()) + " us"
                                 : " once " + std::to_string(reached) + " bytes were written")
                      << ": " << defect;
      }
    }
    std::printf("%s: %d runs, %d signals, %d files checked, %d stopped mid-run, %d defects (full run %ld us)\n",
                program.name, made, signalsSent, filesChecked, stoppedMidRun, defects,
                static_cast<long>(full.took.count()));
    std::fflush(stdout);
    if (stoppedMidRun < enoughMidRun) {
      tooFewMidRun += std::string(program.name) + ": only " + std::to_string(stoppedMidRun) + " of " +
                      std::to_string(made) + " runs stopped mid-run; ";
    }
  }
  if (!tooFewMidRun.empty() && !HasFailure()) {
    GTEST_SKIP() << tooFewMidRun << "the machine is too busy for this campaign to say much";
  }
}

// Stopped in the middle of a case of 2^31 - 1 steps, a run ends at once:
// the files hold the first case's lines and none of the long case's. A run
// that finished the case first would write its lines (that takes seconds
// alone; hangLimit is there for a run that would take longer): no clock
// judges how soon the run ends, which on a busy machine says nothing.
TEST(StoppedRuns, LongCaseIsNotFinishedFirst) {
  const std::string start = "3\n3 1 2 3 4 1 2 3 4 5 6 7 8\n";
  const std::string rest = " 1 2 3 4 1 2 3 4 5 6 7 8\n3 1 2 3 4 1 2 3 4 5 6 7 8\n";
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    // The same lines up to the second case's header line, which a stopped
    // run never reaches.
    const FullRun full = fullRun(program, start + "3" + rest);
    for (const int signal : stopSignals) {
      SCOPED_TRACE(::strsignal(signal));
      StartedRun run(program, start + "2147483647" + rest);
      const std::filesystem::path grows = run.directory / program.resultsFile;
      while (testing_support::readWholeFile(grows).find("\r\n x ") == std::string::npos &&
             std::chrono::steady_clock::now() - run.started < hangLimit) {
        std::this_thread::sleep_for(1ms);
      }
      std::this_thread::sleep_for(50ms);
      // A handler must be in place: the campaign above meets a missing one
      // only now and then, as a cut needs a signal inside a write that
      // crosses a page of the file.
      EXPECT_NE(caughtSignals(run.child) & (1ull << (signal - 1)), 0u);
      ::kill(run.child, signal);
      const int status = run.wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << describeStatus(status);
      EXPECT_EQ(defectsOfFiles(run.directory.files(), full.files), "");
      EXPECT_EQ(run.directory.readFile(program.resultsFile).find(" Test   1 "), std::string::npos);
    }
  }
}

// Standard output a pipe that no one reads: the run blocks in a write of the
// console, and a stop signal still ends it, as its default action does, with
// the results files whole. A run that waited for the pipe would never end:
// waitFor fails it at hangLimit.
TEST(StoppedRuns, UnreadPipeDoesNotHoldTheStop) {
  const std::string caseFile = manyCases(5000);
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    const FullRun full = fullRun(program, caseFile);
    for (const int signal : stopSignals) {
      SCOPED_TRACE(::strsignal(signal));
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      ScratchDirectory directory;
      directory.writeFile("ins.dat", caseFile);
      const auto started = std::chrono::steady_clock::now();
      const pid_t child = start(program, directory, ends[1]);
      ::close(ends[1]);
      // Blocked once the results file has stopped growing while the
      // program sleeps: a busy machine can hold a running program still too.
      const std::filesystem::path grows = directory / program.resultsFile;
      for (std::size_t size = 0, last = 0; size == 0 || size != last || processState(child) != 'S';) {
        last = size;
        std::this_thread::sleep_for(100ms);
        size = testing_support::readWholeFile(grows).size();
        if (std::chrono::steady_clock::now() - started > hangLimit) {
          break;
        }
      }
      ::kill(child, signal);
      const int status = waitFor(child, started);
      ::close(ends[0]);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << describeStatus(status);
      EXPECT_EQ(defectsOfFiles(directory.files(), full.files), "");
      EXPECT_LT(directory.readFile(program.resultsFile).size(), sizeOf(full.files, program.resultsFile));
    }
  }
}

// Started with SIGHUP ignored (nohup), a run goes on to the end through it.
// The signal goes once half the results file is written, inside the run
// however busy the machine is, unless the run outpaced this test.
TEST(StoppedRuns, IgnoredAtStartStaysIgnored) {
  const std::string caseFile = manyCases(5000);
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    const FullRun full = fullRun(program, caseFile);
    StartedRun run(program, caseFile, SIGHUP);
    run.waitUntilFileHolds(program.resultsFile, sizeOf(full.files, program.resultsFile) / 2);
    ::kill(run.child, SIGHUP);
    const int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describeStatus(status);
    EXPECT_TRUE(run.directory.files() == full.files);
  }
}

}  // namespace
