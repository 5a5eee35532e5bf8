#include "kernel/recurrence_kernel.h"

#include "arithmetic/extended.h"
#include "kernel/portable_kernel.h"
#include "kernel/portable_step.h"

namespace kernel {

// The bank feed, here beside the kernel of the same type: as a file of its
// own it moved the software kernel's code in the programs, and the software
// step of a build that forces that type ran 4% slower for the placement.
void AccumulatorBank::feedTerms(double xk, double yk, double zk, double uk) {
  portable::feedTerms<Extended>(*this, xk, yk, zk, uk);
}

// The kernel the programs run, and the hardware type's where the build
// forces the software type (its x87 form costs little to compile). The
// software kernel beside the hardware one is in software_kernel.cpp.
template class BasicRecurrenceKernel<Extended>;
#if RECURRENCE_HAS_X87_EXTENDED && !RECURRENCE_HARDWARE_EXTENDED
template class BasicRecurrenceKernel<HardwareExtended>;
#endif
#if !RECURRENCE_HARDWARE_EXTENDED
template KernelResult runCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#endif

}  // namespace kernel
