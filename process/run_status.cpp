#include "process/run_status.h"

#include <cstdio>

namespace process {

bool confirmFilesOpen(formats::ReportWriter& console, const formats::CaseReader& caseFile,
                      std::initializer_list<const formats::ReportWriter*> resultsFiles) {
  if (!caseFile.isOpen()) {
    console.writeText(" file not open \n");
    return false;
  }
  for (const formats::ReportWriter* resultsFile : resultsFiles) {
    if (!resultsFile->isOpen()) {
      console.writeText(" file not open  outs \n");
      return false;
    }
  }
  return true;
}

int finalExitStatus(const char* program, int status, CaseFileOutcome caseFile,
                    std::initializer_list<StreamOutcome> streams) {
  if (caseFile.readFailed) {
    std::fprintf(stderr, "%s: error reading %s\n", program, caseFile.name);
    status = failureExitStatus;
  }
  for (const StreamOutcome& stream : streams) {
    if (stream.writeFailed) {
      std::fprintf(stderr, "%s: error writing %s\n", program, stream.name);
      status = failureExitStatus;
    }
  }
  return status;
}

}  // namespace process
