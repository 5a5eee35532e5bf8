// twinrun: runs every case of "ins.dat" through two independent kernel
// instances, A then B, reports A to the console and "gout.dat" and B to
// "tout.dat" and the console, and prints per sequence whether they agree.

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
#include "twinrun/verdict.h"

namespace {

// The part of the usage twinrun and twinrun-check, both built from this
// file, share. solorun's usage has the same option lines and an exit status
// of its own (one results file); its main is this one with one instance.
#define OPTIONS_AND_EXIT_STATUS                                                   \
  "\n"                                                                            \
  "  --help     print this usage and exit\n"                                      \
  "  --version  print the version and the licence and exit\n"                     \
  "Neither opens, creates or empties a file. Any other arguments are ignored.\n"  \
  "\n"                                                                            \
  "Exit status: 0 when the whole report (whatever the verdicts), this usage or\n" \
  "the version was written; 255 when ins.dat, gout.dat or tout.dat cannot be\n"   \
  "opened, a read of ins.dat failed, or a write to gout.dat, tout.dat or\n"       \
  "standard output failed (a full disk, a file-size limit, a pipe whose reader\n" \
  "has gone, standard output closed).\n"

// twinrun-check is this program with instance B on the software extended
// type: the verdicts then check the hardware arithmetic and the compiler's
// code for it against an independent implementation.
#if RECURRENCE_TWINRUN_CHECK
constexpr const char* programName = "twinrun-check";
constexpr const char* usage =
    "Usage: twinrun-check [--help | --version]\n"
    "twinrun with instance B on the software extended type and instance A on the\n"
    "hardware arithmetic (the x87, where there is one), so that the verdicts check\n"
    "the processor and the compiler against an independent implementation.\n"
    "Runs every case of ins.dat, in the current directory, through A then B, and\n"
    "writes A's results to gout.dat, B's to tout.dat (both created, or emptied,\n"
    "first) and both to standard output, each case with whether the two agree,\n"
    "and at the end the agreement counts.\n" OPTIONS_AND_EXIT_STATUS
    "twinrun: the same with both instances on the same arithmetic.\n"
    "Manual: man twinrun-check (in the Windows .zip: share/doc/recurrence/twinrun-check.html).\n";
#else
constexpr const char* programName = "twinrun";
constexpr const char* usage =
    "Usage: twinrun [--help | --version]\n"
    "Runs every case of ins.dat, in the current directory, through two independent\n"
    "instances, A then B, and writes A's results to gout.dat, B's to tout.dat (both\n"
    "created, or emptied, first) and both to standard output, each case with\n"
    "whether the two agree, and at the end the agreement counts.\n" OPTIONS_AND_EXIT_STATUS
    "twinrun-check: the same with instance B on the software type, which checks\n"
    "the hardware arithmetic.\n"
    "Manual: man twinrun (in the Windows .zip: share/doc/recurrence/twinrun.html).\n";
#endif
#undef OPTIONS_AND_EXIT_STATUS

// Instance B runs on the software extended type in twinrun-check, and in a
// twinrun built with RECURRENCE_TWINRUN_SOFTWARE_B=ON for the tests.
#if RECURRENCE_TWINRUN_CHECK || RECURRENCE_TWINRUN_SOFTWARE_B
using InstanceBKernel = kernel::SoftwareKernel;
#else
using InstanceBKernel = kernel::RecurrenceKernel;
#endif

struct AgreementCounts {
  std::int32_t cnx = 0;
  std::int32_t cny = 0;
  std::int32_t cnz = 0;
  std::int32_t cnu = 0;
};

struct RunOutcome {
  int status;
  bool caseFileReadFailed;
  bool goutWriteFailed;
  bool toutWriteFailed;
};

// One echo line: each label followed by its start value.
void writeEchoLine(formats::ReportWriter& console, const char* const (&labels)[4], const double (&values)[4]) {
  for (int s = 0; s < 4; ++s) {
    console.writeText(labels[s]);
    console.writeReal(values[s]);
  }
  console.endLine();
}

void writeStartValueEchoLines(formats::ReportWriter& console, const kernel::CaseRecord& record) {
  writeEchoLine(console, {" x0 ", " y0 ", " z0 ", " u0 "}, {record.x0, record.y0, record.z0, record.u0});
  writeEchoLine(console, {" x1 ", " y1 ", " z1 ", " u1 "}, {record.x1, record.y1, record.z1, record.u1});
}

// The verdict line ends in its own newline and is not flushed: it goes out
// with the next line end.
void writeVerdictLine(formats::ReportWriter& console, const kernel::KernelResult& a, const kernel::KernelResult& b,
                      AgreementCounts& counts) {
  const auto piece = [&](double sA, double sB, std::int32_t& counter, const char* agreed, const char* disagreed) {
    if (twinrun::resultsAgree(sA, sB)) {
      ++counter;
      console.writeText(agreed);
    } else {
      console.writeText(disagreed);
    }
  };
  piece(a.x, b.x, counts.cnx, " x ok ", " x bad ");
  piece(a.y, b.y, counts.cny, " y ok ", " y bad ");
  piece(a.z, b.z, counts.cnz, " z ok ", " z bad ");
  piece(a.u, b.u, counts.cnu, " u ok  \n", " u bad  \n");
}

void writeSummaryLines(formats::ReportWriter& writer, const char* const labels[4], const AgreementCounts& counts,
                       std::int32_t lastStepCount, const char* ending) {
  const std::int32_t values[4] = {counts.cnx, counts.cny, counts.cnz, counts.cnu};
  for (int s = 0; s < 4; ++s) {
    writer.writeText(labels[s]);
    writer.writeCount(values[s]);
  }
  writer.endLine();
  writer.writeText(" n  ");
  writer.writeCount(lastStepCount);
  writer.writeText(ending);
  writer.endLine();
}

RunOutcome runCases(formats::ReportWriter& console) {
  AgreementCounts counts;
  // All three files are opened before any is tested; declared in this order,
  // they are closed in reverse order of opening on every way out.
  formats::CaseReader caseFile("ins.dat");
  formats::ReportWriter gout("gout.dat");
  formats::ReportWriter tout("tout.dat");
  if (!process::confirmFilesOpen(console, caseFile, {&tout, &gout})) {
    return {process::failureExitStatus, false, false, false};
  }

  kernel::RecurrenceKernel instanceA;
  InstanceBKernel instanceB;
  kernel::CaseRecord record;  // record.n is the last step count read
  std::int32_t caseCount = 0;
  caseFile.readCaseCount(caseCount);
  tout.writeCountLine(caseCount);
  gout.writeCountLine(caseCount);
  for (std::int32_t caseIndex = 0; caseIndex < caseCount; ++caseIndex) {
    caseFile.readCaseRecord(record);
    writeStartValueEchoLines(console, record);

    // A line that goes to several streams is formatted once.
    const formats::ReportLine headerLine = formats::caseHeaderLine(caseIndex, record.n);
    const kernel::KernelResult resultA = instanceA.run(record);
    const formats::ReportLine resultsLineA = formats::resultsLine(resultA);
    console.writeLine(headerLine);
    console.writeLine(resultsLineA);
    gout.writeLine(headerLine);
    gout.writeLine(resultsLineA);

    const kernel::KernelResult resultB = instanceB.run(record);
    const formats::ReportLine resultsLineB = formats::resultsLine(resultB);
    tout.writeLine(headerLine);
    tout.writeLine(resultsLineB);
    console.writeLine(resultsLineB);

    writeVerdictLine(console, resultA, resultB, counts);
  }

  static const char* const consoleLabels[4] = {" cnx ", " cny ", " cnz ", " cnu "};
  static const char* const fileLabels[4] = {" x ", " y ", " z ", " u "};
  writeSummaryLines(console, consoleLabels, counts, record.n, " end cn");
  writeSummaryLines(tout, fileLabels, counts, record.n, " end cn ");

  tout.close();
  gout.close();
  return {0, caseFile.hadReadError(), gout.hadWriteError(), tout.hadWriteError()};
}

}  // namespace

int main(int argc, char** argv) {
  process::establishFloatingPointEnvironment();
  process::guardStandardStreams();
  io::installStopSignalHandlers();
  if (const auto status = process::answerInformationRequest(argc, argv, programName, usage)) {
    return *status;
  }
  formats::ReportWriter console{formats::ReportWriter::StandardOutput{}};
  const RunOutcome outcome = runCases(console);
  console.flush();
  return process::finalExitStatus(programName, outcome.status, {"ins.dat", outcome.caseFileReadFailed},
                                  {{"gout.dat", outcome.goutWriteFailed},
                                   {"tout.dat", outcome.toutWriteFailed},
                                   {"standard output", console.hadWriteError()}});
}
