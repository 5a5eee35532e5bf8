#include <filesystem>
#include <string>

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

}  // namespace
