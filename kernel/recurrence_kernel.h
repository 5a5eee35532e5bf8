#pragma once
// The recurrence kernel: one RecurrenceKernel instance turns a CaseRecord into
// a KernelResult, the terms of index n - 1 of the sequences x, y, z and u.
//
// run() feeds the index-0 terms into the instance's AccumulatorBank, then
// performs n - 2 steps (none when n <= 2), each feeding the previous terms
// first. Every +, -, *, / is rounded to the extended format and values are
// rounded to binary64 where they are stored. The bank carries over from run
// to run, so a result depends on every case the instance has run before.
// When no step runs, the result is the last start terms the case has:
// x1, y1, z1, u1 for n = 2, and x0, y0, z0, u0 for n <= 1.
// run() accepts every input, allocates nothing and reports nothing.
//
// The kernel is one source over its arithmetic type (extended.h):
// RecurrenceKernel uses the type the build selects; SoftwareKernel and, where
// the x87 format exists, HardwareKernel name either type explicitly, so that
// one program can hold both and compare them. On the hardware type an
// instance also holds the rounding path its x87 kernel chose for it
// (rounding_path_choice.h): the instance's speed, never its results.

#include <cstdint>

#include "arithmetic/extended.h"
#include "kernel/accumulator_bank.h"
#include "kernel/case_record.h"
#include "kernel/rounding_path_choice.h"

namespace kernel {

// The arithmetic types the kernel is built over (arithmetic/extended.h).
using arithmetic::Extended;
using arithmetic::ExtendedTraits;
using arithmetic::SoftExtended;
#if RECURRENCE_HAS_X87_EXTENDED
using arithmetic::HardwareExtended;
#endif

// The kernel in portable C++ over the arithmetic E, for one bank: what run()
// does on the software type. On the hardware type run() uses the kernel
// written for the x87 (x87_kernel.h), which the tests hold to this one.
// The programs' library (kernel) holds the kernel of the type the build
// selects; the software kernel beside the hardware one, and this kernel over
// the hardware type, are in the library of the checks (kernel_checks).
template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record);

template <typename Arithmetic>
class BasicRecurrenceKernel {
 public:
  KernelResult run(const CaseRecord& record);

  const AccumulatorBank& bank() const { return bank_; }

 private:
  AccumulatorBank bank_;
  RoundingPathChoice roundingPath_;  // read by the x87 kernel only
};

extern template class BasicRecurrenceKernel<SoftExtended>;
using SoftwareKernel = BasicRecurrenceKernel<SoftExtended>;
#if RECURRENCE_HAS_X87_EXTENDED
extern template class BasicRecurrenceKernel<HardwareExtended>;
using HardwareKernel = BasicRecurrenceKernel<HardwareExtended>;
#endif
using RecurrenceKernel = BasicRecurrenceKernel<Extended>;

}  // namespace kernel
