#pragma once
// The two records the kernel and the text formats share: CaseRecord, one case
// in the order of the case file (the step count n, the parameters a, b, c, d,
// then the terms of index 0 and of index 1 of x, y, z and u), and
// KernelResult, the terms of index n - 1 that a run returns. Plain binary64
// values and one signed 32-bit count: no arithmetic type is needed to hold them.

#include <cstdint>

namespace kernel {

struct CaseRecord {
  std::int32_t n = 0;
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  double x0 = 0.0, y0 = 0.0, z0 = 0.0, u0 = 0.0;
  double x1 = 0.0, y1 = 0.0, z1 = 0.0, u1 = 0.0;
};

struct KernelResult {
  double x = 0.0, y = 0.0, z = 0.0, u = 0.0;
};

}  // namespace kernel
