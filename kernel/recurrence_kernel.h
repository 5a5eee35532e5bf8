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
// Each kernel is compiled once, in the file CONTRIBUTING.md's map of the
// kernel names for each build; the extern template declarations below keep
// every other file, the tests' and the benchmarks' too, from compiling one.

#include <cstdint>
#include <type_traits>

#include "arithmetic/extended.h"
#include "kernel/accumulator_bank.h"
#include "kernel/case_record.h"
#include "kernel/rounding_path_choice.h"
#include "kernel/x87_kernel.h"

namespace kernel {

// The arithmetic types the kernel is built over (arithmetic/extended.h).
using arithmetic::Extended;
using arithmetic::ExtendedTraits;
using arithmetic::SoftExtended;
#if RECURRENCE_HAS_X87_EXTENDED
using arithmetic::HardwareExtended;
#endif

// The kernel in portable C++ over the arithmetic E, for one bank: what run()
// does on the software type (portable_kernel.h). On the hardware type run()
// uses the kernel written for the x87 (x87_kernel.h), which the tests hold to
// this one.
template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record);
extern template KernelResult runCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#if RECURRENCE_HAS_X87_EXTENDED
extern template KernelResult runCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
#endif

template <typename Arithmetic>
class BasicRecurrenceKernel {
 public:
  KernelResult run(const CaseRecord& record);

  const AccumulatorBank& bank() const { return bank_; }

 private:
  AccumulatorBank bank_;
  RoundingPathChoice roundingPath_;  // read by the x87 kernel only
};

template <typename Arithmetic>
KernelResult BasicRecurrenceKernel<Arithmetic>::run(const CaseRecord& record) {
#if RECURRENCE_HAS_X87_EXTENDED
  if constexpr (std::is_same_v<Arithmetic, HardwareExtended>) {
    return runCaseOnX87(bank_, roundingPath_, record);
  } else
#endif
  {
    return runCasePortable<Arithmetic>(bank_, record);
  }
}

extern template class BasicRecurrenceKernel<SoftExtended>;
using SoftwareKernel = BasicRecurrenceKernel<SoftExtended>;
#if RECURRENCE_HAS_X87_EXTENDED
extern template class BasicRecurrenceKernel<HardwareExtended>;
using HardwareKernel = BasicRecurrenceKernel<HardwareExtended>;
#endif
using RecurrenceKernel = BasicRecurrenceKernel<Extended>;

}  // namespace kernel
