#include "twinrun/verdict.h"

#include <cmath>

namespace twinrun {

bool resultsAgree(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  // Equal infinities have no finite difference to measure.
  if (a == b) {
    return true;
  }
  // Where the x87 computes binary64 values (i686), a - b stays in a register
  // in the x87's wider format unless stored: the store makes it the binary64
  // difference, rounded once at the 53-bit precision the programs set.
  const volatile double difference = a - b;
  return std::fabs(difference) < agreementTolerance;
}

}  // namespace twinrun
