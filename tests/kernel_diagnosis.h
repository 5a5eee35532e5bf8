#pragma once
// What the kernel tests print when two kernels part: a case record in full
// (describe: n and every field in hex), and the first step and trace point
// at which two traces of a case differ, both values labelled with their
// kernel's name, in hex and decimal and their distance in ulps
// (firstDifference; empty when none does).

#include <cstddef>
#include <string>

#include "kernel/case_record.h"
#include "kernel/step_trace.h"
#include "test_support.h"

namespace testing_support {

inline std::string describe(const kernel::CaseRecord& r) {
  std::string text = "n = " + std::to_string(r.n);
  for (double field : {r.a, r.b, r.c, r.d, r.x0, r.y0, r.z0, r.u0, r.x1, r.y1, r.z1, r.u1}) {
    text.append(" ").append(hexOf(field));
  }
  return text;
}

inline std::string firstDifference(const char* expectedName, const kernel::CaseTrace& expected, const char* actualName,
                                   const kernel::CaseTrace& actual) {
  for (std::size_t step = 0; step < expected.size() && step < actual.size(); ++step) {
    for (int point = 0; point < RECURRENCE_STEP_TRACE_POINT_COUNT; ++point) {
      const double want = expected[step][point], got = actual[step][point];
      if (bitsOf(want) != bitsOf(got)) {
        return "first differs at step " + std::to_string(step + 2) + ", " + kernel::tracePointName(point) + ": " +
               twoValues(expectedName, want, actualName, got);
      }
    }
  }
  return expected.size() == actual.size() ? "" : "the traces have different lengths";
}

}  // namespace testing_support
