// What both programs do alike, from the command line and the process's
// streams, checked on each from one table: --help and --version, other
// arguments, and writes that fail.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_lines.h"
#include "program_runner.h"

namespace {

using testing_support::basicCase;
using testing_support::header;
using testing_support::runProgram;
using testing_support::ScratchDirectory;

// A program, and what it writes on a case file of the basic case twice.
struct Program {
  const char* name;
  std::string path;
  std::string console;
  std::vector<std::pair<const char*, std::string>> resultsFiles;  // each with its bytes
  std::vector<const char*> namedInUsage;
};

const std::string twoCases = "2\n" + basicCase + basicCase;

std::vector<Program> programs() {
  using namespace testing_support;
  const std::string results = "2\r\n" + header(0, 3) + firstRun + header(1, 3) + secondRun;
  return {
      {"solorun",
       SOLORUN_PATH,
       header(0, 3) + firstRun + header(1, 3) + secondRun,
       {{"out.dat", results}},
       {"Usage: solorun", "ins.dat", "out.dat", "Exit status", "a read of ins.dat failed", "man solorun"}},
      {"twinrun",
       TWINRUN_PATH,
       basicEcho + header(0, 3) + firstRun + firstRun + agreement + basicEcho + header(1, 3) + secondRun + secondRun +
           agreement + consoleSummary(2, 3),
       {{"gout.dat", results}, {"tout.dat", results + toutSummary(2, 3)}},
       {"Usage: twinrun", "ins.dat", "gout.dat", "tout.dat", "Exit status", "a read of ins.dat failed", "man twinrun"}},
      // twinrun with instance B on the software type: the same bytes, its own name.
      {"twinrun-check",
       TWINRUN_CHECK_PATH,
       basicEcho + header(0, 3) + firstRun + firstRun + agreement + basicEcho + header(1, 3) + secondRun + secondRun +
           agreement + consoleSummary(2, 3),
       {{"gout.dat", results}, {"tout.dat", results + toutSummary(2, 3)}},
       {"Usage: twinrun-check", "software extended type", "Exit status", "man twinrun-check"}},
  };
}

// --help or --version as the one argument answers on standard output and
// touches no file: not even the results files that any run empties at once.
TEST(Programs, HelpAndVersionTouchNoFile) {
  for (const Program& program : programs()) {
    for (const std::string argument : {"--help", "--version"}) {
      for (const bool withCaseFile : {false, true}) {
        SCOPED_TRACE(program.name + (" " + argument) +
                     (withCaseFile ? ", with a case file" : ", earlier results files and no case file"));
        ScratchDirectory directory;
        if (withCaseFile) {
          directory.writeFile("ins.dat", "1\n" + basicCase);
        } else {
          for (const auto& [name, bytes] : program.resultsFiles) {
            directory.writeFile(name, "old results\r\n");
          }
        }
        const auto before = directory.files();
        const auto run = runProgram(program.path, directory, nullptr, {argument});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardError, "");
        EXPECT_EQ(directory.files(), before);
        const std::string& text = run.standardOutput;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
        if (argument == "--version") {
          const std::string head = testing_support::versionHead(program.name);
          EXPECT_EQ(text.substr(0, head.size()), head);
          EXPECT_NE(text.find("\r\nLicense MIT"), std::string::npos);
        } else {
          for (const char* named : program.namedInUsage) {
            EXPECT_NE(text.find(named), std::string::npos) << named;
          }
        }
      }
    }
    if (std::filesystem::exists("/dev/full")) {
      SCOPED_TRACE(program.name + std::string(": the usage cannot be written"));
      ScratchDirectory directory;
      const auto run = runProgram(program.path, directory, "/dev/full", {"--help"});
      EXPECT_EQ(run.exitStatus, 255);
      EXPECT_EQ(run.standardError, program.name + std::string(": error writing standard output\n"));
      EXPECT_TRUE(directory.files().empty());
    }
  }
}

TEST(Programs, OtherArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> commandLines = {{"--help", "--version"},
                                                              {"--version", "--help"},
                                                              {"--version", "out.dat"},
                                                              {"-h"},
                                                              {"-v"},
                                                              {"--HELP"},
                                                              {"--Version"},
                                                              {"help"},
                                                              {"--help="},
                                                              {""}};
  for (const Program& program : programs()) {
    for (const auto& arguments : commandLines) {
      SCOPED_TRACE(program.name + (" " + arguments.front()) + (arguments.size() > 1 ? " " + arguments.back() : ""));
      ScratchDirectory directory;
      directory.writeFile("ins.dat", twoCases);
      const auto run = runProgram(program.path, directory, nullptr, arguments);
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.standardOutput, program.console);
      for (const auto& [name, bytes] : program.resultsFiles) {
        EXPECT_EQ(directory.readFile(name), bytes) << name;
      }
    }
  }
}

// Results that do not reach a stream are a failed run: the rest of the run
// goes on as usual, the stream is named on standard error, the status is -1.
TEST(Programs, WriteFailuresAreReported) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  for (const Program& program : programs()) {
    for (const auto& [refusing, unused] : program.resultsFiles) {
      SCOPED_TRACE(program.name + (": " + std::string(refusing)) + " refuses data");
      ScratchDirectory directory;
      directory.writeFile("ins.dat", twoCases);
      std::filesystem::create_symlink("/dev/full", directory / refusing);
      const auto run = runProgram(program.path, directory);
      EXPECT_EQ(run.exitStatus, 255);
      EXPECT_EQ(run.standardOutput, program.console);
      for (const auto& [name, bytes] : program.resultsFiles) {
        if (name != refusing) {
          EXPECT_EQ(directory.readFile(name), bytes) << name;
        }
      }
      EXPECT_EQ(run.standardError, program.name + (": error writing " + std::string(refusing)) + "\n");
    }
    {
      SCOPED_TRACE(program.name + std::string(": standard output refuses data"));
      ScratchDirectory directory;
      directory.writeFile("ins.dat", twoCases);
      const auto run = runProgram(program.path, directory, "/dev/full");
      EXPECT_EQ(run.exitStatus, 255);
      for (const auto& [name, bytes] : program.resultsFiles) {
        EXPECT_EQ(directory.readFile(name), bytes) << name;
      }
      EXPECT_EQ(run.standardError, program.name + std::string(": error writing standard output\n"));
    }
  }
}

}  // namespace
