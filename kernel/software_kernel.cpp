#include "arithmetic/extended.h"
#include "kernel/portable_kernel.h"
#include "kernel/recurrence_kernel.h"

namespace kernel {

// Where the programs use the hardware type, the software kernel beside it:
// twinrun-check's instance B, and what the checks compare the x87 with (its
// step takes most of a build's compile time, so only what links it pays).
#if RECURRENCE_HARDWARE_EXTENDED
template class BasicRecurrenceKernel<SoftExtended>;
template KernelResult runCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#endif

}  // namespace kernel
