// solorun: runs every case of "ins.dat" once through one kernel instance and
// reports the results to "out.dat" and to standard output.

#include <cstdint>

#include "formats/case_reader.h"
#include "formats/report_line.h"
#include "formats/report_writer.h"
#include "io/stop_signals.h"
#include "kernel/recurrence_kernel.h"
#include "process/command_line.h"
#include "process/floating_point_environment.h"
#include "process/run_status.h"
#include "process/standard_streams.h"

namespace {

constexpr const char* usage =
    "Usage: solorun [--help | --version]\n"
    "Runs every case of ins.dat, in the current directory, once and writes the\n"
    "results to out.dat there (created, or emptied, first) and to standard output.\n"
    "\n"
    "  --help     print this usage and exit\n"
    "  --version  print the version and the licence and exit\n"
    "Neither opens, creates or empties a file. Any other arguments are ignored.\n"
    "\n"
    "Exit status: 0 when the whole report, this usage or the version was written;\n"
    "255 when ins.dat or out.dat cannot be opened, a read of ins.dat failed, or a\n"
    "write to out.dat or to standard output failed (a full disk, a file-size\n"
    "limit, a pipe whose reader has gone, standard output closed).\n"
    "Manual: man solorun (in the Windows .zip: share/doc/recurrence/solorun.html).\n";

struct RunOutcome {
  int status;
  bool caseFileReadFailed;
  bool resultsWriteFailed;
};

RunOutcome runCases(formats::ReportWriter& console) {
  // Both files are opened before either is tested; declared in this order,
  // "out.dat" is closed before "ins.dat" on every way out.
  formats::CaseReader caseFile("ins.dat");
  formats::ReportWriter results("out.dat");
  if (!process::confirmFilesOpen(console, caseFile, {&results})) {
    return {process::failureExitStatus, false, false};
  }

  kernel::RecurrenceKernel kernel;
  kernel::CaseRecord record;
  std::int32_t caseCount = 0;
  caseFile.readCaseCount(caseCount);
  results.writeCountLine(caseCount);
  for (std::int32_t caseIndex = 0; caseIndex < caseCount; ++caseIndex) {
    caseFile.readCaseRecord(record);
    // Both streams get the same two lines: formatted once.
    const formats::ReportLine headerLine = formats::caseHeaderLine(caseIndex, record.n);
    const formats::ReportLine resultLine = formats::resultsLine(kernel.run(record));
    results.writeLine(headerLine);
    results.writeLine(resultLine);
    console.writeLine(headerLine);
    console.writeLine(resultLine);
  }
  results.close();
  return {0, caseFile.hadReadError(), results.hadWriteError()};
}

}  // namespace

int main(int argc, char** argv) {
  process::establishFloatingPointEnvironment();
  process::guardStandardStreams();
  io::installStopSignalHandlers();
  if (const auto status = process::answerInformationRequest(argc, argv, "solorun", usage)) {
    return *status;
  }
  formats::ReportWriter console{formats::ReportWriter::StandardOutput{}};
  const RunOutcome outcome = runCases(console);
  console.flush();
  return process::finalExitStatus(
      "solorun", outcome.status, {"ins.dat", outcome.caseFileReadFailed},
      {{"out.dat", outcome.resultsWriteFailed}, {"standard output", console.hadWriteError()}});
}
