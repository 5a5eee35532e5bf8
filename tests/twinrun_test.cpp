#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "expected_lines.h"
#include "program_runner.h"

namespace {

using testing_support::agreement;
using testing_support::basicCase;
using testing_support::basicEcho;
using testing_support::consoleSummary;
using testing_support::firstRun;
using testing_support::header;
using testing_support::runProgram;
using testing_support::ScratchDirectory;
using testing_support::secondRun;
using testing_support::thirdRun;
using testing_support::toutSummary;

const std::string twinrun = TWINRUN_PATH;
const std::string twinrunCheck = TWINRUN_CHECK_PATH;

std::string readSourceFile(const char* relativePath) {
  std::ifstream file(std::string(RECURRENCE_SOURCE_DIR "/") + relativePath, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Expected {
  std::string console;
  std::string gout;
  std::string tout;
};

TEST(Twinrun, ReportsOfCaseFiles) {
  const struct {
    const char* name;
    std::string caseFile;
    Expected expected;
  } table[] = {
      {"no case", "0\n", {consoleSummary(0, 0), "0\r\n", "0\r\n" + toutSummary(0, 0)}},
      {"negative count", "-2\n" + basicCase, {consoleSummary(0, 0), "-2\r\n", "-2\r\n" + toutSummary(0, 0)}},
      {"one case",
       "1\n" + basicCase,
       {basicEcho + header(0, 3) + firstRun + firstRun + agreement + consoleSummary(1, 3),
        "1\r\n" + header(0, 3) + firstRun, "1\r\n" + header(0, 3) + firstRun + toutSummary(1, 3)}},
      // The sums carry over in both instances alike; the missing third case
      // repeats the last values read.
      {"fewer cases than the count",
       "3\n" + basicCase + basicCase,
       {basicEcho + header(0, 3) + firstRun + firstRun + agreement + basicEcho + header(1, 3) + secondRun + secondRun +
            agreement + basicEcho + header(2, 3) + thirdRun + thirdRun + agreement + consoleSummary(3, 3),
        "3\r\n" + header(0, 3) + firstRun + header(1, 3) + secondRun + header(2, 3) + thirdRun,
        "3\r\n" + header(0, 3) + firstRun + header(1, 3) + secondRun + header(2, 3) + thirdRun + toutSummary(3, 3)}},
      // Two NaN results agree like any equal pair.
      {"NaN results",
       "1\n3 -1 0 0 0 0 0 0 0 0 0 0 0\n",
       {" x0 0 y0 0 z0 0 u0 0\r\n x1 0 y1 0 z1 0 u1 0\r\n" + header(0, 3) + " x 0 y 0 z -1 u -nan\r\n" +
            " x 0 y 0 z -1 u -nan\r\n" + agreement + consoleSummary(1, 3),
        "1\r\n" + header(0, 3) + " x 0 y 0 z -1 u -nan\r\n",
        "1\r\n" + header(0, 3) + " x 0 y 0 z -1 u -nan\r\n" + toutSummary(1, 3)}},
  };
  for (const std::string& program : {twinrun, twinrunCheck}) {
    for (const auto& row : table) {
      SCOPED_TRACE(program + ": " + row.name);
      ScratchDirectory directory;
      directory.writeFile("ins.dat", row.caseFile);
      const auto run = runProgram(program, directory);
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.standardOutput, row.expected.console);
      EXPECT_EQ(directory.readFile("gout.dat"), row.expected.gout);
      EXPECT_EQ(directory.readFile("tout.dat"), row.expected.tout);
      EXPECT_EQ(run.standardError, "");
    }
  }
}

// twinrun-check, instance B on the software type, gives twinrun's bytes on
// the shipped and test case files: everything it writes, and its status.
TEST(TwinrunCheck, SameBytesAsTwinrunOnCaseFiles) {
  for (const char* caseFile : {"examples/ins.dat", "tests/data/finite_cases.dat", "tests/data/special_cases.dat",
                               "tests/data/subnormal_cases.dat"}) {
    SCOPED_TRACE(caseFile);
    const std::string cases = readSourceFile(caseFile);
    ASSERT_FALSE(cases.empty());
    ScratchDirectory plain;
    ScratchDirectory checking;
    plain.writeFile("ins.dat", cases);
    checking.writeFile("ins.dat", cases);
    const auto plainRun = runProgram(twinrun, plain);
    const auto checkingRun = runProgram(twinrunCheck, checking);
    EXPECT_EQ(checkingRun.exitStatus, plainRun.exitStatus);
    EXPECT_EQ(checkingRun.standardOutput, plainRun.standardOutput);
    EXPECT_EQ(checkingRun.standardError, plainRun.standardError);
    EXPECT_EQ(checking.files(), plain.files());
  }
}

// twinrun's --help names the checking program (whose own --help, --version
// and messages are in the table of programs_test.cpp).
TEST(TwinrunCheck, NamedInTwinrunsHelp) {
  ScratchDirectory directory;
  EXPECT_NE(runProgram(twinrun, directory, nullptr, {"--help"}).standardOutput.find("\r\ntwinrun-check: "),
            std::string::npos);
}

TEST(Twinrun, FilesThatCannotBeOpened) {
  const struct {
    const char* name;
    bool caseFile;
    bool goutDirectory;
    bool toutDirectory;
    const char* message;
  } table[] = {
      {"no case file", false, false, false, " file not open \r\n"},
      {"tout.dat a directory", true, false, true, " file not open  outs \r\n"},
      {"gout.dat a directory", true, true, false, " file not open  outs \r\n"},
      {"both results files directories", true, true, true, " file not open  outs \r\n"},
      {"nothing opens: only the first message", false, true, true, " file not open \r\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ScratchDirectory directory;
    if (row.caseFile) {
      directory.writeFile("ins.dat", "1\n" + basicCase);
    }
    directory.writeFile("gout.dat", "old");
    directory.writeFile("tout.dat", "old");
    if (row.goutDirectory) {
      std::filesystem::remove(directory / "gout.dat");
      std::filesystem::create_directory(directory / "gout.dat");
    }
    if (row.toutDirectory) {
      std::filesystem::remove(directory / "tout.dat");
      std::filesystem::create_directory(directory / "tout.dat");
    }
    const auto run = runProgram(twinrun, directory);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardOutput, row.message);
    EXPECT_EQ(run.standardError, "");
    // The results files that could be opened were emptied all the same.
    if (!row.goutDirectory) {
      EXPECT_EQ(directory.readFile("gout.dat"), "");
    }
    if (!row.toutDirectory) {
      EXPECT_EQ(directory.readFile("tout.dat"), "");
    }
  }
}

}  // namespace
