// Both programs under faults: killed mid-run, results files that cannot be
// created, a disk that fills up, very long runs, and malformed case files.
// Each test looks at what the files hold afterwards. On Windows the tests
// of permission bits, of a full tmpfs and of a case file that is a FIFO are
// left out: none of the three exists there.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "expected_lines.h"
#include "program_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::agreement;
using testing_support::basicCase;
using testing_support::basicEcho;
using testing_support::firstRun;
using testing_support::header;
using testing_support::ProgramRun;
using testing_support::runProgram;
using testing_support::runProgramUntil;
using testing_support::ScratchDirectory;
using testing_support::secondRun;
using testing_support::thirdRun;
using testing_support::toutSummary;

const std::string solorun = SOLORUN_PATH;
const std::string twinrun = TWINRUN_PATH;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// The programs' own memory is measured only where they run natively and
// uninstrumented; elsewhere only its growth is.
bool measuresOwnMemory() { return !sanitized && !testing_support::programsRunEmulated(); }

// A limit that only a hang or a quadratic blow-up exceeds.
constexpr auto hangLimit = 60s;

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Nothing but complete lines, each ending CR LF, and no stray CR or LF.
bool onlyWholeLines(const std::string& text) {
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      return false;
    }
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      return false;
    }
  }
  return true;
}

// What a killed run's file holds once the one cut the program cannot prevent
// is taken away: Linux copies a write() page by page and gives up between
// pages when SIGKILL is pending, so a line that straddles a page boundary of
// the file can be cut there. Such a file ends on the boundary, not with CR LF;
// any other cut is the program's and stays for the checks to see.
std::string withoutCutAtPage(const std::string& text) {
  constexpr std::size_t page = 4096;
  if (text.empty() || text.size() % page != 0 || text.ends_with("\r\n")) {
    return text;
  }
  const std::size_t lastLineEnd = text.rfind("\r\n");
  return lastLineEnd == std::string::npos ? std::string() : text.substr(0, lastLineEnd + 2);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start + 2));
    start = end + 2;
  }
  return lines;
}

struct Program {
  const char* name;
  const std::string& path;
  std::vector<const char*> resultsFiles;
};

const Program programs[] = {
    {"solorun", solorun, {"out.dat"}},
    {"twinrun", twinrun, {"gout.dat", "tout.dat"}},
};

// A case file of varied cases of a few steps each, every result different.
std::string variedCases(int count) {
  std::string text = std::to_string(count) + "\n";
  char line[200];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "%d %.3f %.3f %.3f %.3f %d %d %d %d %.2f %.2f %.2f %.2f\r\n", 3 + i % 4,
                  0.5 + (i % 7) * 0.25, 1.0 + (i % 5) * 0.5, 2.0 - (i % 3) * 0.75, 1.5 + (i % 11) * 0.125, i % 9,
                  1 + i % 4, -(i % 6), 2 + i % 8, i * 0.01, 5.0 - i % 13, 0.5 * (i % 17), 3.0 + i % 2);
    text += line;
  }
  return text;
}

std::uintmax_t sizeOrZero(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// A run killed at any moment leaves only complete lines, and they are the
// first lines of an uninterrupted run: no line is cut, lost or reordered. A
// run that ended before it could be killed (this test held still on a busy
// machine) is made again, up to five times; after that the fraction is left
// unchecked, and the test says so.
TEST(Faults, KilledMidRunLeavesTheFirstLinesWhole) {
  const std::string caseFile = variedCases(15000);
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory complete;
    complete.writeFile("ins.dat", caseFile);
    const ProgramRun reference = runProgram(program.path, complete);
    ASSERT_EQ(reference.exitStatus, 0);
    const std::filesystem::path watched = complete / program.resultsFiles.front();
    const std::uintmax_t fullSize = sizeOrZero(watched);
    ASSERT_GT(fullSize, 500000u);

    for (const double fraction : {0.2, 0.5, 0.8}) {
      SCOPED_TRACE(fraction);
      const auto threshold = static_cast<std::uintmax_t>(fraction * static_cast<double>(fullSize));
      std::optional<ScratchDirectory> killed;
      ProgramRun run;
      for (int attempt = 0; attempt < 5 && !run.stopped; ++attempt) {
        killed.emplace();
        killed->writeFile("ins.dat", caseFile);
        const std::filesystem::path grows = *killed / program.resultsFiles.front();
        run = runProgramUntil(program.path, *killed, hangLimit, [&] { return sizeOrZero(grows) >= threshold; });
      }
      if (!run.stopped) {
        std::printf("%s at %.1f: every run ended before it could be killed: not checked\n", program.name, fraction);
        continue;
      }
      const std::filesystem::path grows = *killed / program.resultsFiles.front();
      EXPECT_EQ(run.exitStatus, testing_support::killedExitStatus);
      EXPECT_TRUE(onlyWholeLines(withoutCutAtPage(run.standardOutput)));
      EXPECT_TRUE(startsWith(reference.standardOutput, run.standardOutput));
      EXPECT_GE(sizeOrZero(grows), threshold);
      for (const char* name : program.resultsFiles) {
        SCOPED_TRACE(name);
        const std::string partial = killed->readFile(name);
        const std::string whole = complete.readFile(name);
        EXPECT_LT(partial.size(), whole.size());
        EXPECT_TRUE(onlyWholeLines(withoutCutAtPage(partial)));
        EXPECT_TRUE(startsWith(whole, partial));
      }
    }
  }
}

// Results files that no one, root included, can create, and a case file
// that is a directory. The first file that does not open is named, nothing
// else is written, and the status is -1.
TEST(Faults, FilesThatCannotBeCreated) {
  enum class Obstacle { danglingIntoMissingDirectory, symlinkLoop, directory };
  const struct {
    const char* name;
    const Program& program;
    const char* file;
    Obstacle obstacle;
    const char* message;
  } table[] = {
  // Windows has symbolic links only for those given the right, and wine none.
#ifndef _WIN32
      {"solorun: out.dat links into a missing directory", programs[0], "out.dat",
       Obstacle::danglingIntoMissingDirectory, " file not open  outs \r\n"},
      {"solorun: out.dat links to itself", programs[0], "out.dat", Obstacle::symlinkLoop, " file not open  outs \r\n"},
      {"twinrun: gout.dat links into a missing directory", programs[1], "gout.dat",
       Obstacle::danglingIntoMissingDirectory, " file not open  outs \r\n"},
      {"twinrun: tout.dat links to itself", programs[1], "tout.dat", Obstacle::symlinkLoop,
       " file not open  outs \r\n"},
#endif
      {"twinrun: ins.dat a directory", programs[1], "ins.dat", Obstacle::directory, " file not open \r\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ScratchDirectory directory;
    if (std::string(row.file) != "ins.dat") {
      directory.writeFile("ins.dat", "1\n" + basicCase);
    }
    switch (row.obstacle) {
      case Obstacle::danglingIntoMissingDirectory:
        std::filesystem::create_symlink(directory / "missing" / row.file, directory / row.file);
        break;
      case Obstacle::symlinkLoop:
        std::filesystem::create_symlink(row.file, directory / row.file);
        break;
      case Obstacle::directory:
        std::filesystem::create_directory(directory / row.file);
        break;
    }
    const ProgramRun run = runProgram(row.program.path, directory);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, row.message);
    EXPECT_EQ(run.standardError, "");
    for (const char* name : row.program.resultsFiles) {
      if (std::string(name) != row.file) {
        EXPECT_EQ(directory.readFile(name), "") << name;
      }
    }
  }
}

#ifndef _WIN32
// Permission bits do not stop root, so these run only for other users.
TEST(Faults, FilesThatPermissionsKeepClosed) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: permission bits do not stop writes";
  }
  for (const Program& program : programs) {
    {
      SCOPED_TRACE(std::string(program.name) + ": a read-only directory");
      ScratchDirectory directory;
      directory.writeFile("ins.dat", "1\n" + basicCase);
      std::filesystem::permissions(directory.path(),
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      const ProgramRun run = runProgram(program.path, directory);
      EXPECT_EQ(run.exitStatus, 255);
      EXPECT_EQ(run.standardOutput, " file not open  outs \r\n");
      EXPECT_EQ(run.standardError, "");
    }
    {
      SCOPED_TRACE(std::string(program.name) + ": an unreadable case file");
      ScratchDirectory directory;
      directory.writeFile("ins.dat", "1\n" + basicCase);
      std::filesystem::permissions(directory / "ins.dat", std::filesystem::perms::none);
      const ProgramRun run = runProgram(program.path, directory);
      EXPECT_EQ(run.exitStatus, 255);
      EXPECT_EQ(run.standardOutput, " file not open \r\n");
    }
  }
}

// A tmpfs of 16 KiB mounted on a scratch directory, unmounted on the way out.
class TinyFileSystem {
 public:
  explicit TinyFileSystem(const std::filesystem::path& where) : where_(where) {
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") == 0;
  }
  TinyFileSystem(const TinyFileSystem&) = delete;
  TinyFileSystem& operator=(const TinyFileSystem&) = delete;
  ~TinyFileSystem() {
    if (mounted_) {
      ::umount2(where_.c_str(), MNT_DETACH);
    }
  }
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
};

// The disk fills up in the middle of the run: the run goes on to the end of
// the report on standard output, each results file holds the whole lines of
// the beginning of its report, and the files are named on standard error.
TEST(Faults, DiskFullMidRun) {
  std::string caseFile = "1000\n";
  for (int i = 0; i < 1000; ++i) {
    caseFile += basicCase;
  }
  ScratchDirectory caseFiles;
  caseFiles.writeFile("ins.dat", caseFile);
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory roomy;
    std::filesystem::create_symlink(caseFiles / "ins.dat", roomy / "ins.dat");
    const ProgramRun reference = runProgram(program.path, roomy);
    ASSERT_EQ(reference.exitStatus, 0);

    ScratchDirectory cramped;
    TinyFileSystem tiny(cramped.path());
    if (!tiny.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    std::filesystem::create_symlink(caseFiles / "ins.dat", cramped / "ins.dat");
    const ProgramRun run = runProgramUntil(program.path, cramped, hangLimit);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, reference.standardOutput);
    std::string expectedErrors;
    for (const char* name : program.resultsFiles) {
      SCOPED_TRACE(name);
      const std::string partial = cramped.readFile(name);
      const std::string whole = roomy.readFile(name);
      ASSERT_GT(whole.size(), 16384u);
      EXPECT_GT(partial.size(), 0u);
      EXPECT_LT(partial.size(), whole.size());
      EXPECT_TRUE(startsWith(whole, partial));
      // The line that did not fit is cut away: whole lines only.
      EXPECT_TRUE(onlyWholeLines(partial));
      expectedErrors += std::string(program.name) + ": error writing " + name + "\n";
    }
    EXPECT_EQ(run.standardError, expectedErrors);
  }
}

#endif  // _WIN32

// Writes the case file of count cases, case i "2 0 0 0 0 0 0 0 0 i -i 0 7",
// straight to disk: the test itself stays small, since the child starts as
// its copy.
void writeManyCases(const std::filesystem::path& path, long count) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fprintf(file, "%ld\n", count);
  for (long i = 0; i < count; ++i) {
    std::fprintf(file, "2 0 0 0 0 0 0 0 0 %ld -%ld 0 7\n", i, i);
  }
  ASSERT_EQ(std::fclose(file), 0);
}

// Whether text, from start on, is the report of writeManyCases or, for a
// stopped run, its beginning up to a line end; lines counts its lines.
bool isManyCasesReport(const std::string& text, std::size_t start, long count, long& lines) {
  std::size_t at = start;
  lines = 0;
  for (long i = 0; i < count && at < text.size(); ++i) {
    const std::string y = i == 0 ? "0" : "-" + std::to_string(i);  // -0 reads as +0
    for (const std::string& line : {header(i, 2), " x " + std::to_string(i) + " y " + y + " z 0 u 7\r\n"}) {
      if (at == text.size()) {
        return true;
      }
      if (text.compare(at, line.size(), line) != 0) {
        return false;
      }
      at += line.size();
      ++lines;
    }
  }
  return at == text.size();
}

// The peak memory of a run of 10,000 cases of writeManyCases: the runtimes
// of the sanitizers take memory during the first cases of a run too.
long baselineKiB(const std::string& program) {
  ScratchDirectory directory;
  writeManyCases(directory / "ins.dat", 10000);
  const ProgramRun run = runProgramUntil(program, directory, hangLimit);
  EXPECT_EQ(run.exitStatus, 0);
  return run.peakResidentKiB;
}

// A million cases: the memory of the run does not grow with the file, and
// everything written up to the stop is right.
TEST(Faults, AMillionCasesInConstantMemory) {
  constexpr long count = 1000000;
  const long baseline = baselineKiB(solorun);
  ScratchDirectory directory;
  writeManyCases(directory / "ins.dat", count);
  // Stopped once well into the run (by what it has written, not by a clock,
  // so that a busy machine checks as much), or at its end.
  constexpr std::uintmax_t resultsChecked = 16u << 20;
  const std::filesystem::path grows = directory / "out.dat";
  const ProgramRun run =
      runProgramUntil(solorun, directory, hangLimit, [&] { return sizeOrZero(grows) >= resultsChecked; });
  if (!run.stopped) {
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
  }
  if (measuresOwnMemory()) {
    EXPECT_LT(run.peakResidentKiB, 8 * 1024);
  }
  EXPECT_LT(run.peakResidentKiB - baseline, 2 * 1024) << "baseline " << baseline;

  const std::string results = directory.readFile("out.dat");
  ASSERT_TRUE(startsWith(results, "1000000\r\n"));
  long resultsLines = 0;
  long consoleLines = 0;
  EXPECT_TRUE(isManyCasesReport(results, 9, count, resultsLines));
  EXPECT_TRUE(isManyCasesReport(run.standardOutput, 0, count, consoleLines));
  EXPECT_GT(consoleLines, 20000);  // well past the first buffer of the case file
  if (!run.stopped) {
    EXPECT_EQ(resultsLines, 2 * count);
    EXPECT_EQ(consoleLines, 2 * count);
  }
}

// A case of 2^31 - 1 steps runs far longer than the test waits: everything
// before it is complete, in constant memory. The run is stopped once the
// lines before that case are all written and it has had 1.5 s at least.
TEST(Faults, AnEndlessCaseLeavesTheCasesBeforeItComplete) {
  const std::string caseFile = "3\n" + basicCase + basicCase + "2147483647 1 2 3 4 1 2 3 4 5 6 7 8\n";
  const struct {
    const std::string& program;
    const char* file;
    std::string console;
    std::string results;
  } table[] = {
      {solorun, "out.dat", header(0, 3) + firstRun + header(1, 3) + secondRun,
       "3\r\n" + header(0, 3) + firstRun + header(1, 3) + secondRun},
      // The verdict of the second case goes out with the echo of the third.
      {twinrun, "gout.dat",
       basicEcho + header(0, 3) + firstRun + firstRun + agreement + basicEcho + header(1, 3) + secondRun + secondRun +
           agreement + basicEcho,
       "3\r\n" + header(0, 3) + firstRun + header(1, 3) + secondRun},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.file);
    const long baseline = baselineKiB(row.program);
    ScratchDirectory directory;
    directory.writeFile("ins.dat", caseFile);
    const std::filesystem::path console = directory / "console.txt";
    const std::string consolePath = console.string();
    const std::filesystem::path results = directory / row.file;
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = runProgramUntil(
        row.program, directory, hangLimit,
        [&] {
          return std::chrono::steady_clock::now() - started >= 1500ms && sizeOrZero(results) >= row.results.size() &&
                 sizeOrZero(console) >= row.console.size();
        },
        consolePath.c_str());
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(directory.readFile("console.txt"), row.console);
    EXPECT_EQ(directory.readFile(row.file), row.results);
    if (measuresOwnMemory()) {
      EXPECT_LT(run.peakResidentKiB, 8 * 1024);
    }
    EXPECT_LT(run.peakResidentKiB - baseline, 2 * 1024) << "baseline " << baseline;
  }
}

struct MalformedCase {
  const char* name;
  std::string caseFile;
  // The whole of out.dat, or for a run that goes on for ever its beginning.
  std::string results;
  bool endless = false;
};

std::string many(std::size_t count, char c) { return std::string(count, c); }

const std::string twoSteps = "2 1 2 3 4 5 6 7 8 9 10 11 12\n";
const std::string twoStepsResult = " x 9 y 10 z 11 u 12\r\n";

std::vector<MalformedCase> malformedCases() {
  return {
      // A field that cannot be read is 0; the fields after it keep the
      // values of the case before.
      {"junk token", "2\n" + twoSteps + "2 1 2 3 4 5 6 7 8 -9 junk 99 99\n",
       "2\r\n" + header(0, 2) + twoStepsResult + header(1, 2) + " x -9 y 0 z 11 u 12\r\n"},
      {"sign without digits for the count", "+ 1\n" + basicCase, "0\r\n"},
      // An integer without digits stores nothing: the step count too stays.
      {"sign without digits for a step count", "2\n" + twoSteps + "- 1 2 3 4 5 6 7 8 0 0 0 0\n",
       "2\r\n" + header(0, 2) + twoStepsResult + header(1, 2) + twoStepsResult},
      {"sign without digits for a real", "1\n2 1 2 3 4 5 6 7 8 9 - 11 12\n",
       "1\r\n" + header(0, 2) + " x 9 y 0 z 0 u 0\r\n"},
      // The bare exponent counts as none; the second case repeats the first.
      {"1e at the end of the file", "2\n2 1 2 3 4 5 6 7 8 9 10 11 1e",
       "2\r\n" + header(0, 2) + " x 9 y 10 z 11 u 1\r\n" + header(1, 2) + " x 9 y 10 z 11 u 1\r\n"},
      {"NUL byte after a number", std::string("1\n2 1 2 3 4 5 6 7 8 9\0 10 11 12\n", 32),
       "1\r\n" + header(0, 2) + " x 9 y 0 z 0 u 0\r\n"},
      {"NUL byte for the count",
       std::string("\0"
                   "1\n",
                   3) +
           basicCase,
       "0\r\n"},
      {"every kind of whitespace", "1\r3\t1\v2\f3 4\r1 2 3 4\r\n\n\t5 6 7 8", "1\r\n" + header(0, 3) + firstRun},
      {"letters glued to the last number", "2\n" + basicCase.substr(0, basicCase.size() - 1) + "abc\n" + basicCase,
       "2\r\n" + header(0, 3) + firstRun + header(1, 3) + secondRun},
      {"1 MB of digits on one line", "1\n2 1 2 3 4 5 6 7 8 " + many(1 << 20, '7') + " 10 11 12\n",
       "1\r\n" + header(0, 2) + " x inf y 10 z 11 u 12\r\n"},
      // 5 * 10^-(2^20 + 1) * 10^(2^20 + 1)
      {"1 MB of zeros on one line", "1\n2 1 2 3 4 5 6 7 8 0." + many(1 << 20, '0') + "5e1048577 10 11 12\n",
       "1\r\n" + header(0, 2) + " x 5 y 10 z 11 u 12\r\n"},
      {"1 MB of letters on one line", "1\n2 1 2 3 4 5 6 7 8 9 " + many(1 << 20, 'x') + "\n",
       "1\r\n" + header(0, 2) + " x 9 y 0 z 0 u 0\r\n"},
      {"numbers of 10,000 digits",
       "1\n2 1 2 3 4 5 6 7 8 1" + many(9999, '0') + " 0." + many(10000, '3') + " -" + many(10000, '9') + "e-10005 12\n",
       "1\r\n" + header(0, 2) + " x inf y 0.333333 z -1e-05 u 12\r\n"},
      // Out of range: the step count stores the limit, so the case runs
      // for ever, and no report line of it is complete.
      {"step count of 10,000 digits", "1\n" + many(10000, '9') + " 1 2 3 4 5 6 7 8 9 10 11 12\n", "1\r\n", true},
      // Every missing case repeats the last values read, on and on.
      {"count of 2147483647 with two cases", "2147483647\n" + basicCase + basicCase,
       "2147483647\r\n" + header(0, 3) + firstRun + header(1, 3) + secondRun + header(2, 3) + thirdRun, true},
      // The count fails too: no case is read, every case is the empty record.
      {"count of 10,000 digits", many(10000, '9') + "\n" + basicCase,
       "2147483647\r\n" + header(0, 0) + " x 0 y 0 z 0 u 0\r\n" + header(1, 0) + " x 0 y 0 z 0 u 0\r\n", true},
  };
}

// The step count in the last header of a report, 0 without a case.
long lastStepCount(const std::vector<std::string>& lines) {
  if (lines.size() < 3) {
    return 0;
  }
  const std::string& lastHeader = lines[lines.size() - 2];
  const std::size_t start = lastHeader.find(" n = ") + 5;
  return std::stol(lastHeader.substr(start, lastHeader.find(" end") - start));
}

// The report lines of a case file: a count line, then per case a header with
// the case index in order and a results line.
bool isWellFormedReport(const std::vector<std::string>& lines) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const long caseIndex = static_cast<long>((i - 1) / 2);
    const bool fits = (i % 2 == 1) ? startsWith(lines[i], " Test   " + std::to_string(caseIndex) + " n = ")
                                   : startsWith(lines[i], " x ");
    if (!fits || lines[i].size() < 4 || lines[i].compare(lines[i].size() - 2, 2, "\r\n") != 0) {
      return false;
    }
  }
  return true;
}

// Each malformed case file gives the report the reading rules define,
// quickly, and both programs agree on it: twinrun's A report is solorun's,
// its B report the same with the summary after it.
TEST(Faults, MalformedCaseFiles) {
  for (const MalformedCase& row : malformedCases()) {
    SCOPED_TRACE(row.name);
    ScratchDirectory single;
    single.writeFile("ins.dat", row.caseFile);
    // A run that goes on for ever is stopped once it has had 1.5 s and has
    // written what the row expects, and for a row that expects more than the
    // count line, more than 100 lines (each shorter than 160 bytes).
    const std::filesystem::path grows = single / "out.dat";
    const std::uintmax_t enough =
        std::max<std::uintmax_t>(row.results.size(), row.results.find("\r\n") + 2 < row.results.size() ? 16384 : 0);
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun solo = runProgramUntil(solorun, single, hangLimit, [&] {
      return row.endless && std::chrono::steady_clock::now() - started >= 1500ms && sizeOrZero(grows) >= enough;
    });
    const std::string written = single.readFile("out.dat");
    const std::string results = row.endless ? withoutCutAtPage(written) : written;
    EXPECT_EQ(solo.stopped, row.endless);
    EXPECT_TRUE(startsWith(results, row.results));
    EXPECT_TRUE(onlyWholeLines(results));
    const std::vector<std::string> lines = linesOf(results);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(isWellFormedReport(lines));
    // The console has the same lines without the count.
    EXPECT_TRUE(startsWith(results.substr(lines[0].size()), solo.standardOutput));
    if (row.endless) {
      if (row.results.size() > lines[0].size()) {
        EXPECT_GT(lines.size(), 100u) << "the run does not keep going";
      }
      continue;
    }
    EXPECT_EQ(results, row.results);
    EXPECT_EQ(solo.exitStatus, 0);
    EXPECT_EQ(solo.standardError, "");
    EXPECT_EQ(solo.standardOutput, results.substr(lines[0].size()));

    ScratchDirectory twin;
    twin.writeFile("ins.dat", row.caseFile);
    const ProgramRun both = runProgramUntil(twinrun, twin, hangLimit);
    EXPECT_FALSE(both.stopped);
    EXPECT_EQ(both.exitStatus, 0);
    EXPECT_EQ(twin.readFile("gout.dat"), results);
    // Identical results agree, so every case counts.
    const auto cases = static_cast<long>((lines.size() - 1) / 2);
    EXPECT_EQ(twin.readFile("tout.dat"), results + toutSummary(cases, lastStepCount(lines)));
  }
}

#ifndef _WIN32
// A case file that arrives a few bytes at a time, as from a pipe, splits
// numbers across reads: the report is the one of the same file on disk.
TEST(Faults, CaseFileInSmallPieces) {
  std::string caseFile = "6\r\n" + basicCase + "3 1.000000000000000000001 2e0 3.0E+0 +4 .1e1 2. 3 4 5 6 7 8\n" +
                         "5 -0.5 0.25e-1 1234567890123456789e-18 4 1 2 3 4 5 6 7 8\n" + variedCases(3).substr(2) +
                         "4 1 2 3 4 5 6 7 8 9 10 11 12";
  ScratchDirectory onDisk;
  onDisk.writeFile("ins.dat", caseFile);
  const ProgramRun reference = runProgram(solorun, onDisk);
  ASSERT_EQ(reference.exitStatus, 0);

  ScratchDirectory piped;
  ASSERT_EQ(::mkfifo((piped / "ins.dat").c_str(), 0600), 0);
  std::atomic<bool> finished = false;
  std::thread writer([&] {
    // A reader that has gone raises SIGPIPE in this thread only, where it stays blocked.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    int fd = -1;
    while (fd < 0 && !finished) {
      fd = ::open((piped / "ins.dat").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) {
        std::this_thread::sleep_for(1ms);
      }
    }
    std::size_t at = 0;
    for (unsigned piece = 1; fd >= 0 && at < caseFile.size() && !finished; piece = piece * 5 % 7) {
      const std::size_t size = std::min<std::size_t>(piece, caseFile.size() - at);
      if (::write(fd, caseFile.data() + at, size) != static_cast<ssize_t>(size)) {
        break;
      }
      at += size;
      // Each piece is taken before the next goes in, so each read gets one.
      int unread = 1;
      while (!finished && ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0) {
        std::this_thread::sleep_for(20us);
      }
    }
    if (fd >= 0) {
      ::close(fd);
    }
  });
  const ProgramRun run = runProgramUntil(solorun, piped, hangLimit);
  finished = true;
  writer.join();
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardOutput, reference.standardOutput);
  EXPECT_EQ(piped.readFile("out.dat"), onDisk.readFile("out.dat"));
}

#endif  // _WIN32

}  // namespace
