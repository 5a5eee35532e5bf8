#include "kernel/recurrence_kernel.h"

#include <iterator>
#include <type_traits>

#include "arithmetic/extended.h"
#include "kernel/portable_step.h"
#include "kernel/step_trace.h"
#include "kernel/x87_kernel.h"

namespace kernel {

void AccumulatorBank::feedTerms(double xk, double yk, double zk, double uk) {
  portable::feedTerms<Extended>(*this, xk, yk, zk, uk);
}

namespace {

// Steps 2..n-1, each traced in a row of its own when traced.
template <typename E, bool traced, typename Sums>
[[gnu::always_inline]] inline void steps(portable::Window<E>& w, const portable::Constants<E>& constants, Sums& sums,
                                         std::int32_t n, CaseTrace* trace) {
  for (std::int32_t k = 2; k < n; ++k) {
    if constexpr (traced) {
      portable::step<E, true>(w, constants, sums, trace->emplace_back().data());
    } else {
      portable::step<E>(w, constants, sums);
    }
  }
}

// The portable kernel, traced when traced (one row a step).
template <typename E, bool traced>
KernelResult runPortable(AccumulatorBank& bank, const CaseRecord& record, CaseTrace* trace) {
  ExtendedTraits<E>::prepare();
  portable::feedTerms<E>(bank, record.x0, record.y0, record.z0, record.u0);
  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  using portable::termOf;
  portable::Window<E> w{termOf<E>(record.x0),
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
  const portable::Constants<E> constants(record);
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

}  // namespace

template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record) {
  return runPortable<E, false>(bank, record, nullptr);
}

template <typename E>
CaseTrace traceCasePortable(AccumulatorBank& bank, const CaseRecord& record) {
  CaseTrace trace;
  runPortable<E, true>(bank, record, &trace);
  return trace;
}

const char* tracePointName(int point) {
  static constexpr const char* names[] = {
#define RECURRENCE_TRACE_POINT_NAME(index, statement, name) #statement " " #name,
      RECURRENCE_STEP_TRACE_POINTS(RECURRENCE_TRACE_POINT_NAME)
#undef RECURRENCE_TRACE_POINT_NAME
  };
  static_assert(std::size(names) == RECURRENCE_STEP_TRACE_POINT_COUNT);
  return point >= 0 && point < RECURRENCE_STEP_TRACE_POINT_COUNT ? names[point] : "?";
}

template KernelResult runCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#if RECURRENCE_HAS_X87_EXTENDED
template KernelResult runCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
#endif
template CaseTrace traceCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#if RECURRENCE_HAS_X87_EXTENDED
template CaseTrace traceCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
#endif

template <typename E>
KernelResult BasicRecurrenceKernel<E>::run(const CaseRecord& record) {
#if RECURRENCE_HAS_X87_EXTENDED
  if constexpr (std::is_same_v<E, HardwareExtended>) {
    return runCaseOnX87(bank_, record);
  } else
#endif
  {
    return runCasePortable<E>(bank_, record);
  }
}

template class BasicRecurrenceKernel<SoftExtended>;
#if RECURRENCE_HAS_X87_EXTENDED
template class BasicRecurrenceKernel<HardwareExtended>;
#endif

}  // namespace kernel
