// All three programs at a file-size limit and at a case file that cannot be
// read to its end: the results files keep whole lines, the failure is named
// on standard error and the run ends with 255, never as a success.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_runner.h"

namespace {

using testing_support::ChildSetup;
using testing_support::ProgramRun;
using testing_support::runProgram;
using testing_support::runProgramWithSetup;
using testing_support::ScratchDirectory;

struct Program {
  const char* name;
  std::string path;
  std::vector<const char*> resultsFiles;  // in the order the program names them
};

const Program programs[] = {
    {"solorun", SOLORUN_PATH, {"out.dat"}},
    {"twinrun", TWINRUN_PATH, {"gout.dat", "tout.dat"}},
    {"twinrun-check", TWINRUN_CHECK_PATH, {"gout.dat", "tout.dat"}},
};

// count varied cases of a few steps each, every result different.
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

// The longest run of whole lines at the start of text that fits in limit bytes.
std::string wholeLinesWithin(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) {
    return text;
  }
  const std::size_t lastLineEnd = text.rfind("\r\n", limit - 2);
  return lastLineEnd == std::string::npos ? std::string() : text.substr(0, lastLineEnd + 2);
}

const char* signalName(ChildSetup::Signal signal) {
  switch (signal) {
    case ChildSetup::Signal::defaultAction:
      return "SIGXFSZ default";
    case ChildSetup::Signal::ignored:
      return "SIGXFSZ ignored";
    case ChildSetup::Signal::blocked:
      return "SIGXFSZ blocked";
  }
  return "";
}

// A limit reached on a results file, or on a standard output that is a
// regular file: the process is not killed by SIGXFSZ; each results file holds
// the whole lines that fit, and every stream that did not get its report is
// named. Standard output, not ours to cut, holds the bytes that fitted.
TEST(FileSizeLimit, ResultsFilesKeepWholeLinesAndTheStreamIsNamed) {
  ScratchDirectory caseFiles;
  caseFiles.writeFile("ins.dat", variedCases(500));
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory unlimited;
    std::filesystem::create_symlink(caseFiles / "ins.dat", unlimited / "ins.dat");
    const ProgramRun reference = runProgram(program.path, unlimited);
    ASSERT_EQ(reference.exitStatus, 0);
    for (const bool standardOutputIsFile : {false, true}) {
      for (const long long limit : {8192LL, 10000LL, 12295LL}) {
        for (const auto signal :
             {ChildSetup::Signal::defaultAction, ChildSetup::Signal::ignored, ChildSetup::Signal::blocked}) {
          SCOPED_TRACE(std::string(standardOutputIsFile ? "standard output a file" : "standard output /dev/null") +
                       ", limit " + std::to_string(limit) + ", " + signalName(signal));
          ScratchDirectory limited;
          std::filesystem::create_symlink(caseFiles / "ins.dat", limited / "ins.dat");
          ChildSetup setup;
          setup.fileSizeLimit = limit;
          setup.fileSizeSignal = signal;
          setup.stdoutPath = standardOutputIsFile ? nullptr : "/dev/null";
          const ProgramRun run = runProgramWithSetup(program.path, limited, setup);
          EXPECT_EQ(run.exitStatus, 255);
          std::string expectedErrors;
          for (const char* name : program.resultsFiles) {
            SCOPED_TRACE(name);
            const std::string whole = unlimited.readFile(name);
            ASSERT_GT(whole.size(), static_cast<std::size_t>(limit));
            EXPECT_EQ(limited.readFile(name), wholeLinesWithin(whole, static_cast<std::size_t>(limit)));
            expectedErrors += std::string(program.name) + ": error writing " + name + "\n";
          }
          if (standardOutputIsFile) {
            ASSERT_GT(reference.standardOutput.size(), static_cast<std::size_t>(limit));
            EXPECT_EQ(run.standardOutput, reference.standardOutput.substr(0, static_cast<std::size_t>(limit)));
            expectedErrors += std::string(program.name) + ": error writing standard output\n";
          }
          EXPECT_EQ(run.standardError, expectedErrors);
        }
      }
    }
  }
}

// A limit the report stays under changes nothing.
TEST(FileSizeLimit, LimitNotReachedChangesNothing) {
  ScratchDirectory caseFiles;
  caseFiles.writeFile("ins.dat", variedCases(50));
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory unlimited;
    std::filesystem::create_symlink(caseFiles / "ins.dat", unlimited / "ins.dat");
    const ProgramRun reference = runProgram(program.path, unlimited);
    ASSERT_EQ(reference.exitStatus, 0);
    ScratchDirectory limited;
    std::filesystem::create_symlink(caseFiles / "ins.dat", limited / "ins.dat");
    ChildSetup setup;
    setup.fileSizeLimit = 1 << 20;
    const ProgramRun run = runProgramWithSetup(program.path, limited, setup);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, reference.standardOutput);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(limited.files(), unlimited.files());
  }
}

// What a run leaves: its streams, its status and every file it wrote.
void expectSameRun(const ProgramRun& run, const ScratchDirectory& directory, const ProgramRun& expected,
                   const ScratchDirectory& expectedDirectory, const Program& program) {
  EXPECT_EQ(run.standardOutput, expected.standardOutput);
  for (const char* name : program.resultsFiles) {
    SCOPED_TRACE(name);
    EXPECT_EQ(directory.readFile(name), expectedDirectory.readFile(name));
  }
  EXPECT_EQ(run.exitStatus, 255);
  EXPECT_EQ(run.standardError, std::string(program.name) + ": error reading ins.dat\n");
}

// A case file that gives EIO at its first read (the program's own memory at
// address 0): the run is that of an empty case file, and it fails.
TEST(ReadError, CaseFileThatCannotBeReadFails) {
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    ScratchDirectory empty;
    empty.writeFile("ins.dat", "");
    const ProgramRun emptyRun = runProgram(program.path, empty);
    ASSERT_EQ(emptyRun.exitStatus, 0);
    ASSERT_EQ(emptyRun.standardError, "");

    ScratchDirectory unreadable;
    std::filesystem::create_symlink("/proc/self/mem", unreadable / "ins.dat");
    const ProgramRun run = runProgram(program.path, unreadable);
    expectSameRun(run, unreadable, emptyRun, empty, program);
  }
}

// The Nth read of the case file fails (strace injects EIO): the run goes on
// as on a case file that ends where the failed read would have begun, so no
// results file changes shape, and it fails. Skipped where strace cannot
// trace the programs.
TEST(ReadError, ReadThatFailsMidRunEndsTheTextThereAndFails) {
  const char* emulator = std::getenv("RECURRENCE_TEST_EMULATOR");
  if (emulator != nullptr && *emulator != '\0') {
    GTEST_SKIP() << "strace would trace the emulator";
  }
  const std::string caseFile = variedCases(3000);
  constexpr std::size_t readSize = 1 << 16;  // what the reader asks for at a time
  ASSERT_GT(caseFile.size(), 2 * readSize);
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    for (const int failingRead : {2, 3}) {
      SCOPED_TRACE("read " + std::to_string(failingRead) + " fails");
      ScratchDirectory cut;
      cut.writeFile("ins.dat", caseFile.substr(0, (failingRead - 1) * readSize));
      const ProgramRun cutRun = runProgram(program.path, cut);
      ASSERT_EQ(cutRun.exitStatus, 0);

      ScratchDirectory failing;
      failing.writeFile("ins.dat", caseFile);
      ChildSetup setup;
      // Only the reads of the case file stop the program for strace, and
      // LeakSanitizer, which cannot work under ptrace, is left out.
      const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
      setup.launcher = {
          "env",
          "ASAN_OPTIONS=" + std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") + ":detect_leaks=0",
          "strace",
          "-f",
          "--seccomp-bpf",
          "-qq",
          "-o",
          "/dev/null",
          "-P",
          (failing / "ins.dat").string(),
          "-e",
          "trace=read",
          "-e",
          "inject=read:error=EIO:when=" + std::to_string(failingRead)};
      // The same strace without the fault first: where it cannot trace, skip.
      ChildSetup probe = setup;
      probe.launcher.resize(probe.launcher.size() - 2);
      ScratchDirectory probed;
      probed.writeFile("ins.dat", cut.readFile("ins.dat"));
      const ProgramRun probeRun = runProgramWithSetup(program.path, probed, probe);
      if (probeRun.exitStatus != 0 || probeRun.standardOutput != cutRun.standardOutput) {
        GTEST_SKIP() << "strace cannot trace the programs here (status " << probeRun.exitStatus
                     << "): " << probeRun.standardError;
      }
      const ProgramRun run = runProgramWithSetup(program.path, failing, setup);
      expectSameRun(run, failing, cutRun, cut, program);
    }
  }
}

}  // namespace
