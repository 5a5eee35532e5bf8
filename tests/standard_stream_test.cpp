// Both programs started without some of their standard streams, or with a
// reader of their output that leaves early: the results files hold exactly
// the bytes of a run with the streams as usual, a lost console report is a
// failed write, and nothing meant for the console or for standard error ends
// up in a results file. The FIFO's test is left out on Windows, which has
// no FIFO in its file system.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "program_runner.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ProgramRun;
using testing_support::runProgram;
using testing_support::runProgramUntil;
using testing_support::runProgramWithStreams;
using testing_support::ScratchDirectory;
using testing_support::StandardStreams;

struct Program {
  const char* name;
  std::string path;
  std::vector<const char*> resultsFiles;
};

const Program programs[] = {
    {"solorun", SOLORUN_PATH, {"out.dat"}},
    {"twinrun", TWINRUN_PATH, {"gout.dat", "tout.dat"}},
};

// Every report of it is larger than a pipe holds, so a reader that leaves
// early is always noticed.
std::string caseFile() {
  std::string text = "3000\n";
  for (int i = 0; i < 3000; ++i) {
    text += "3 1 2 3 4 1 2 3 4 5 6 7 8\n";
  }
  return text;
}

struct Reference {
  ProgramRun run;
  std::vector<std::string> results;
  std::chrono::steady_clock::duration took;
};

Reference referenceRun(const Program& program) {
  ScratchDirectory directory;
  directory.writeFile("ins.dat", caseFile());
  const auto started = std::chrono::steady_clock::now();
  Reference reference{runProgram(program.path, directory), {}, {}};
  reference.took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reference.run.exitStatus, 0);
  EXPECT_EQ(reference.run.standardError, "");
  for (const char* name : program.resultsFiles) {
    reference.results.push_back(directory.readFile(name));
    EXPECT_GT(reference.results.back().size(), 128u * 1024u) << name;
  }
  return reference;
}

TEST(StandardStreams, ClosedOrLeftByTheirReader) {
  constexpr std::size_t taken = 100;
  const struct {
    const char* name;
    StandardStreams streams;
  } table[] = {
      {"stdin closed", {.inputClosed = true}},
      {"stdout closed", {.outputClosed = true}},
      {"stderr closed", {.errorClosed = true}},
      {"stdin and stdout closed", {.inputClosed = true, .outputClosed = true}},
      {"stdin and stderr closed", {.inputClosed = true, .errorClosed = true}},
      {"stdout and stderr closed", {.outputClosed = true, .errorClosed = true}},
      {"all three closed", {.inputClosed = true, .outputClosed = true, .errorClosed = true}},
      {"stdout a pipe closed after 100 bytes", {.outputReaderTakes = taken}},
  };
  for (const Program& program : programs) {
    const Reference reference = referenceRun(program);
    for (const auto& row : table) {
      SCOPED_TRACE(std::string(program.name) + ": " + row.name);
      ScratchDirectory directory;
      directory.writeFile("ins.dat", caseFile());
      const ProgramRun run = runProgramWithStreams(program.path, directory, row.streams);

      const bool outputLost = row.streams.outputClosed || row.streams.outputReaderTakes > 0;
      EXPECT_EQ(run.exitStatus, outputLost ? 255 : 0);
      const std::string named =
          std::string(program.name) + ": error writing standard output" + testing_support::standardErrorLineEnd;
      EXPECT_EQ(run.standardError, outputLost && !row.streams.errorClosed ? named : "");
      if (row.streams.outputReaderTakes > 0) {
        EXPECT_EQ(run.standardOutput, reference.run.standardOutput.substr(0, taken));
      } else {
        // A closed standard output leaves its capture empty.
        EXPECT_EQ(run.standardOutput, row.streams.outputClosed ? "" : reference.run.standardOutput);
      }
      for (std::size_t i = 0; i < program.resultsFiles.size(); ++i) {
        EXPECT_TRUE(directory.readFile(program.resultsFiles[i]) == reference.results[i])
            << program.resultsFiles[i] << " differs from the one of a run with the usual streams";
      }
    }
  }
}

#ifndef _WIN32
// A results file that is a FIFO whose reader takes the first bytes and
// leaves: the run goes on to the end, the other streams get their whole
// report, and the file is named on standard error. Only a run that hangs is
// stopped: the limit grows with the time the reference run took, so that a
// busy machine or an emulator does not reach it.
TEST(StandardStreams, ResultsFileFifoLeftByItsReader) {
  constexpr std::size_t taken = 100;
  const struct {
    const Program& program;
    const char* fifo;
  } table[] = {
      {programs[0], "out.dat"},
      {programs[1], "gout.dat"},
      {programs[1], "tout.dat"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.program.name) + ": " + row.fifo);
    const Reference reference = referenceRun(row.program);
    ScratchDirectory directory;
    directory.writeFile("ins.dat", caseFile());
    const std::string fifo = (directory / row.fifo).string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    std::string read;
    std::atomic<bool> opened = false;
    std::thread reader([&] {
      const int fd = ::open(fifo.c_str(), O_RDONLY);  // waits for the program
      opened = true;
      char buffer[taken];
      while (fd >= 0 && read.size() < taken) {
        const ssize_t part = ::read(fd, buffer, taken - read.size());
        if (part <= 0) {
          break;
        }
        read.append(buffer, static_cast<std::size_t>(part));
      }
      if (fd >= 0) {
        ::close(fd);
      }
    });
    const ProgramRun run = runProgramUntil(
        row.program.path, directory, std::chrono::duration_cast<std::chrono::milliseconds>(60s + 100 * reference.took));
    // Where the program never opened its end, a writer lets the reader go:
    // one that opens without waiting finds a reader only once the reader is
    // in its open, so it tries until then.
    while (!opened) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::close(fd);
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
    reader.join();

    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.standardError, std::string(row.program.name) + ": error writing " + row.fifo + "\n");
    EXPECT_TRUE(run.standardOutput == reference.run.standardOutput);
    for (std::size_t i = 0; i < row.program.resultsFiles.size(); ++i) {
      const std::string name = row.program.resultsFiles[i];
      if (name == row.fifo) {
        EXPECT_EQ(read, reference.results[i].substr(0, taken));
      } else {
        EXPECT_TRUE(directory.readFile(name.c_str()) == reference.results[i]) << name;
      }
    }
  }
}

#endif  // _WIN32

}  // namespace
