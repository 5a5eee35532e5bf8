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
// one program can hold both and compare them.

#include <cstdint>

#include "kernel/accumulator_bank.h"
#include "kernel/extended.h"

namespace kernel {

struct CaseRecord {
  std::int32_t n = 0;
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  double x0 = 0.0, y0 = 0.0, z0 = 0.0, u0 = 0.0;
  double x1 = 0.0, y1 = 0.0, z1 = 0.0, u1 = 0.0;
};

struct KernelResult {
  double x = 0.0, y = 0.0, z = 0.0, u = 0.0;
};

// The kernel in portable C++ over the arithmetic E, for one bank: what run()
// does on the software type, and what the tests compare the kernel written
// for the x87 (x87_kernel.h), which run() uses on the hardware type, with.
template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record);

template <typename Arithmetic>
class BasicRecurrenceKernel {
 public:
  KernelResult run(const CaseRecord& record);

  const AccumulatorBank& bank() const { return bank_; }

 private:
  AccumulatorBank bank_;
};

extern template class BasicRecurrenceKernel<SoftExtended>;
using SoftwareKernel = BasicRecurrenceKernel<SoftExtended>;
#if RECURRENCE_HAS_X87_EXTENDED
extern template class BasicRecurrenceKernel<HardwareExtended>;
using HardwareKernel = BasicRecurrenceKernel<HardwareExtended>;
#endif
using RecurrenceKernel = BasicRecurrenceKernel<Extended>;

}  // namespace kernel
