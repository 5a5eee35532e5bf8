#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_lines.h"
#include "program_runner.h"

namespace {

using testing_support::basicCase;
using testing_support::firstRun;
using testing_support::runProgram;
using testing_support::ScratchDirectory;
using testing_support::secondRun;
using testing_support::thirdRun;
using testing_support::versionHead;

const std::string solorun = SOLORUN_PATH;
const std::string header0 = testing_support::header(0, 3);
const std::string header1 = testing_support::header(1, 3);
const std::string header2 = testing_support::header(2, 3);

struct Expected {
  std::string standardOutput;
  std::string results;
};

TEST(Solorun, ReportsOfCaseFiles) {
  const struct {
    const char* name;
    std::string caseFile;
    Expected expected;
  } table[] = {
      {"no case", "0\n", {"", "0\r\n"}},
      {"negative count", "-3\n" + basicCase, {"", "-3\r\n"}},
      {"empty case file", "", {"", "0\r\n"}},
      {"malformed count", "x 1 2", {"", "0\r\n"}},
      {"one case", "1\n" + basicCase, {header0 + firstRun, "1\r\n" + header0 + firstRun}},
      {"CR LF line ends",
       "1\r\n3 1 2 3 4\r\n1 2 3 4\r\n5 6 7 8\r\n",
       {header0 + firstRun, "1\r\n" + header0 + firstRun}},
      {"more cases than the count",
       "2\n" + basicCase + basicCase + basicCase,
       {header0 + firstRun + header1 + secondRun, "2\r\n" + header0 + firstRun + header1 + secondRun}},
      // The missing cases repeat the last values read, on the grown sums.
      {"fewer cases than the count",
       "3\n" + basicCase,
       {header0 + firstRun + header1 + secondRun + header2 + thirdRun,
        "3\r\n" + header0 + firstRun + header1 + secondRun + header2 + thirdRun}},
      {"first case cut short",
       "1\n3 1 2",
       {header0 + " x 0 y 0 z 0 u 0\r\n", "1\r\n" + header0 + " x 0 y 0 z 0 u 0\r\n"}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ScratchDirectory directory;
    directory.writeFile("ins.dat", row.caseFile);
    const auto run = runProgram(solorun, directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, row.expected.standardOutput);
    EXPECT_EQ(directory.readFile("out.dat"), row.expected.results);
    EXPECT_EQ(run.standardError, "");
  }
}

TEST(Solorun, FilesThatCannotBeOpened) {
  {
    SCOPED_TRACE("no case file: an earlier out.dat is emptied all the same");
    ScratchDirectory directory;
    directory.writeFile("out.dat", "old results\r\n");
    const auto run = runProgram(solorun, directory);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, " file not open \r\n");
    EXPECT_TRUE(std::filesystem::exists(directory / "out.dat"));
    EXPECT_EQ(directory.readFile("out.dat"), "");
  }
  {
    SCOPED_TRACE("a case file that is a directory");
    ScratchDirectory directory;
    std::filesystem::create_directory(directory / "ins.dat");
    const auto run = runProgram(solorun, directory);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, " file not open \r\n");
  }
  {
    SCOPED_TRACE("out.dat cannot be opened");
    ScratchDirectory directory;
    directory.writeFile("ins.dat", "1\n" + basicCase);
    std::filesystem::create_directory(directory / "out.dat");
    const auto run = runProgram(solorun, directory);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, " file not open  outs \r\n");
    EXPECT_EQ(run.standardError, "");
  }
  {
    SCOPED_TRACE("neither file: only the first message");
    ScratchDirectory directory;
    std::filesystem::create_directory(directory / "out.dat");
    const auto run = runProgram(solorun, directory);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, " file not open \r\n");
  }
}

// Results that do not reach a stream are a failed run: the rest of the run
// goes on as usual, the stream is named on standard error, the status is -1.
TEST(Solorun, WriteFailuresAreReported) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  {
    SCOPED_TRACE("out.dat refuses data");
    ScratchDirectory directory;
    directory.writeFile("ins.dat", "2\n" + basicCase + basicCase);
    std::filesystem::create_symlink("/dev/full", directory / "out.dat");
    const auto run = runProgram(solorun, directory);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, header0 + firstRun + header1 + secondRun);
    EXPECT_EQ(run.standardError, "solorun: error writing out.dat\n");
  }
  {
    SCOPED_TRACE("standard output refuses data");
    ScratchDirectory directory;
    directory.writeFile("ins.dat", "2\n" + basicCase + basicCase);
    const auto run = runProgram(solorun, directory, "/dev/full");
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(directory.readFile("out.dat"), "2\r\n" + header0 + firstRun + header1 + secondRun);
    EXPECT_EQ(run.standardError, "solorun: error writing standard output\n");
  }
}

// --help or --version as the one argument answers on standard output and
// touches no file: not even the out.dat that any run empties at once.
TEST(Solorun, HelpAndVersionTouchNoFile) {
  for (const std::string argument : {"--help", "--version"}) {
    for (const bool withCaseFile : {false, true}) {
      SCOPED_TRACE(argument + (withCaseFile ? ", with a case file" : ", an earlier out.dat and no case file"));
      ScratchDirectory directory;
      if (withCaseFile) {
        directory.writeFile("ins.dat", "1\n" + basicCase);
      } else {
        directory.writeFile("out.dat", "old results\r\n");
      }
      const auto before = directory.files();
      const auto run = runProgram(solorun, directory, nullptr, {argument});
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.standardError, "");
      EXPECT_EQ(directory.files(), before);
      const std::string& text = run.standardOutput;
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
      if (argument == "--version") {
        EXPECT_EQ(text.substr(0, versionHead("solorun").size()), versionHead("solorun"));
        EXPECT_NE(text.find("\r\nLicense MIT"), std::string::npos);
      } else {
        for (const char* named : {"Usage: solorun", "ins.dat", "out.dat", "Exit status", "man solorun"}) {
          EXPECT_NE(text.find(named), std::string::npos) << named;
        }
      }
    }
  }
  if (std::filesystem::exists("/dev/full")) {
    SCOPED_TRACE("the usage cannot be written");
    ScratchDirectory directory;
    const auto run = runProgram(solorun, directory, "/dev/full", {"--help"});
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardError, "solorun: error writing standard output\n");
    EXPECT_TRUE(directory.files().empty());
  }
}

TEST(Solorun, OtherArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"--help", "--version"}, {"--version", "out.dat"}, {"-h"}, {"--HELP"}, {"help"}, {"--help="}, {""}};
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments.back() : ""));
    ScratchDirectory directory;
    directory.writeFile("ins.dat", "1\n" + basicCase);
    const auto run = runProgram(solorun, directory, nullptr, arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, header0 + firstRun);
    EXPECT_EQ(directory.readFile("out.dat"), "1\r\n" + header0 + firstRun);
  }
}

}  // namespace
