#pragma once
// The start and end of a run, shared by both programs.
//
// confirmFilesOpen tests the opens in order, the case file first and then the
// results files as listed; at the first that is not open it writes that
// file's message to the console (" file not open \n" for the case file,
// " file not open  outs \n" for a results file) and returns false.
//
// finalExitStatus: a run that wrote its whole report ends with status 0, one
// that stopped at an unopenable file with -1. A case file that could not be
// read to its end, or a report that did not reach a stream in full, makes a
// failed run too, never a silent success: the case file and then each such
// stream are named on standard error, one line each ("error reading",
// "error writing"), and the status is -1.

#include <initializer_list>

#include "formats/case_reader.h"
#include "formats/report_writer.h"

namespace process {

inline constexpr int failureExitStatus = -1;

bool confirmFilesOpen(formats::ReportWriter& console, const formats::CaseReader& caseFile,
                      std::initializer_list<const formats::ReportWriter*> resultsFiles);

struct CaseFileOutcome {
  const char* name;
  bool readFailed;
};

struct StreamOutcome {
  const char* name;
  bool writeFailed;
};

int finalExitStatus(const char* program, int status, CaseFileOutcome caseFile,
                    std::initializer_list<StreamOutcome> streams);
// For a run that reads no case file.
inline int finalExitStatus(const char* program, int status, std::initializer_list<StreamOutcome> streams) {
  return finalExitStatus(program, status, {"", false}, streams);
}

}  // namespace process
