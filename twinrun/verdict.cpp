#include "twinrun/verdict.h"

#include <cmath>

namespace twinrun {

bool resultsAgree(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  // Equal infinities have no finite difference to measure.
  return a == b || std::fabs(a - b) < agreementTolerance;
}

}  // namespace twinrun
