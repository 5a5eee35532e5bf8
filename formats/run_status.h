#pragma once
// The exit-status rule shared by both programs. A run that has written its
// whole report ends with status 0 and one that stopped at an unopenable file
// with -1. A report that did not reach a stream in full is a failed run too,
// never a silent success: each such stream is named on standard error, one
// line each, and the status becomes -1.

#include <initializer_list>

namespace formats {

struct StreamOutcome {
  const char* name;
  bool writeFailed;
};

int finalExitStatus(const char* program, int status, std::initializer_list<StreamOutcome> streams);

}  // namespace formats
