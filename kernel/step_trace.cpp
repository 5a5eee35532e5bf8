/*
 * Runs the portable kernel with its trace switched on, and names each trace column from the step's
 * own statement list.
 */
#include "kernel/step_trace.h"

#include <iterator>

#include "arithmetic/extended.h"
#include "kernel/portable_kernel.h"
#include "kernel/step_statements.h"

namespace kernel {

template <typename E>
CaseTrace traceCasePortable(AccumulatorBank& bank, const CaseRecord& record) {
  CaseTrace trace;
  portable::runCase<E, true>(bank, record, &trace);
  return trace;
}

const char* tracePointName(int point) {
  // Operations expand to nothing, so only trace points leave strings, in step order.
  static constexpr const char* names[] = {
#define RECURRENCE_TRACE_POINT_NAME(statement, value) #statement " " #value,
      RECURRENCE_STEP(RECURRENCE_STEP_NO_OPERATION, RECURRENCE_TRACE_POINT_NAME)
#undef RECURRENCE_TRACE_POINT_NAME
  };
  static_assert(std::size(names) == RECURRENCE_STEP_TRACE_POINT_COUNT);
  // A negative or too large point gives "?", not a read outside the table.
  return point >= 0 && point < RECURRENCE_STEP_TRACE_POINT_COUNT ? names[point] : "?";
}

// The template's body is only in this file, so callers elsewhere link to these instantiations.
template CaseTrace traceCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#if RECURRENCE_HAS_X87_EXTENDED
template CaseTrace traceCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
#endif

}  // namespace kernel
