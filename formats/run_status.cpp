#include "formats/run_status.h"

#include <cstdio>

namespace formats {

int finalExitStatus(const char* program, int status, std::initializer_list<StreamOutcome> streams) {
  for (const StreamOutcome& stream : streams) {
    if (stream.writeFailed) {
      std::fprintf(stderr, "%s: error writing %s\n", program, stream.name);
      status = -1;
    }
  }
  return status;
}

}  // namespace formats
