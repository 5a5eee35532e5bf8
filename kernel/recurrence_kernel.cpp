#include "kernel/recurrence_kernel.h"

#include <type_traits>

#include "kernel/extended.h"
#include "kernel/portable_step.h"
#include "kernel/x87_kernel.h"

namespace kernel {

void AccumulatorBank::feedTerms(double xk, double yk, double zk, double uk) {
  portable::feedTerms<Extended>(*this, xk, yk, zk, uk);
}

template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record) {
  ExtendedTraits<E>::prepare();
  portable::feedTerms<E>(bank, record.x0, record.y0, record.z0, record.u0);
  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  using portable::termOf;
  portable::Window<E> w{termOf<E>(record.x0), termOf<E>(record.y0), termOf<E>(record.z0), termOf<E>(record.u0),
                        termOf<E>(record.x1), termOf<E>(record.y1), termOf<E>(record.z1), termOf<E>(record.u1),
                        {},                   {},                   {},                   {}};
  const portable::Constants<E> constants(record);
  if constexpr (ExtendedTraits<E>::widensForFree) {
    for (std::int32_t k = 2; k < record.n; ++k) {
      portable::step<E>(w, constants, bank);
    }
  } else {
    // Widening costs instructions here: the run holds the sums widened.
    WidenedSums<E> sums(bank);
    for (std::int32_t k = 2; k < record.n; ++k) {
      portable::step<E>(w, constants, sums);
    }
    sums.writeTo(bank);
  }
  return KernelResult{w.x1.binary, w.y1.binary, w.z1.binary, w.u1.binary};
}

template KernelResult runCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#if RECURRENCE_HAS_X87_EXTENDED
template KernelResult runCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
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
