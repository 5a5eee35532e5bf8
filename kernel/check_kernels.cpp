#include "arithmetic/extended.h"
#include "kernel/portable_kernel.h"
#include "kernel/recurrence_kernel.h"

namespace kernel {

// The portable step over the x87's long double, which no program runs.
#if RECURRENCE_HAS_X87_EXTENDED
template KernelResult runCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
#endif

}  // namespace kernel
