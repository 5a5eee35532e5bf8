#include "arithmetic/extended.h"
#include "kernel/portable_kernel.h"
#include "kernel/recurrence_kernel.h"

namespace kernel {

// Where the programs use the hardware type, the software kernel that the
// checks compare it with (its step takes most of a build's compile time).
#if RECURRENCE_HARDWARE_EXTENDED
template class BasicRecurrenceKernel<SoftExtended>;
template KernelResult runCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#endif
// The portable step over the x87's long double, which no program runs.
#if RECURRENCE_HAS_X87_EXTENDED
template KernelResult runCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
#endif

}  // namespace kernel
