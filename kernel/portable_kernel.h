#pragma once
// The portable kernel's run of one case over an arithmetic type E, traced or
// not, for the files that instantiate runCasePortable<E>, traceCasePortable<E>
// and BasicRecurrenceKernel<E> (recurrence_kernel.h, step_trace.h): the
// product's kernel in recurrence_kernel.cpp, the forms that only the checks
// run in check_kernels.cpp and step_trace.cpp, so that a build of the
// programs alone compiles no form it does not run.

#include <cstdint>
#include <type_traits>

#include "arithmetic/extended.h"
#include "kernel/portable_step.h"
#include "kernel/recurrence_kernel.h"
#include "kernel/step_trace.h"
#include "kernel/x87_kernel.h"

namespace kernel::portable {

// Steps 2..n-1, each traced in a row of its own when traced.
template <typename E, bool traced, typename Sums>
[[gnu::always_inline]] inline void steps(Window<E>& w, const Constants<E>& constants, Sums& sums, std::int32_t n,
                                         CaseTrace* trace) {
  for (std::int32_t k = 2; k < n; ++k) {
    if constexpr (traced) {
      step<E, true>(w, constants, sums, trace->emplace_back().data());
    } else {
      step<E>(w, constants, sums);
    }
  }
}

// The portable kernel, traced when traced (one row a step).
template <typename E, bool traced>
KernelResult runCase(AccumulatorBank& bank, const CaseRecord& record, CaseTrace* trace) {
  ExtendedTraits<E>::prepare();
  feedTerms<E>(bank, record.x0, record.y0, record.z0, record.u0);
  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  Window<E> w{termOf<E>(record.x0),
              termOf<E>(record.y0),
              termOf<E>(record.z0),
              termOf<E>(record.u0),
              termOf<E>(record.x1),
              termOf<E>(record.y1),
              termOf<E>(record.z1),
              termOf<E>(record.u1),
              {},
              {},
              {},
              {}};
  const Constants<E> constants(record);
  if constexpr (ExtendedTraits<E>::widensForFree) {
    steps<E, traced>(w, constants, bank, record.n, trace);
  } else {
    // Widening costs instructions here: the run holds the sums widened.
    WidenedSums<E> sums(bank);
    steps<E, traced>(w, constants, sums, record.n, trace);
    sums.writeTo(bank);
  }
  return KernelResult{w.x1.binary, w.y1.binary, w.z1.binary, w.u1.binary};
}

}  // namespace kernel::portable

namespace kernel {

template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record) {
  return portable::runCase<E, false>(bank, record, nullptr);
}

template <typename E>
KernelResult BasicRecurrenceKernel<E>::run(const CaseRecord& record) {
#if RECURRENCE_HAS_X87_EXTENDED
  if constexpr (std::is_same_v<E, HardwareExtended>) {
    return runCaseOnX87(bank_, roundingPath_, record);
  } else
#endif
  {
    return runCasePortable<E>(bank_, record);
  }
}

}  // namespace kernel
