#pragma once
// The portable kernel's run of one case over an arithmetic type E, traced or
// not: runCasePortable<E> (recurrence_kernel.h) and, for traceCasePortable<E>
// (step_trace.h), portable::runCase<E, true>, for the files that instantiate
// them (the table of which file instantiates what is in CONTRIBUTING.md's map
// of the kernel), so that a build of the programs alone compiles no form it
// does not run. Over the software type
// the untraced run takes its steps in blocks in range (stepsInBlocks), the
// traced one the full steps throughout: the same bits either way.

#include <algorithm>
#include <cstdint>

#include "arithmetic/extended.h"
#include "kernel/portable_step.h"
#include "kernel/recurrence_kernel.h"

namespace kernel::portable {

// Steps 2..n-1, each traced in a row of its own of rows (a CaseTrace,
// step_trace.h) when traced.
template <typename E, bool traced, typename Sums, typename Rows>
[[gnu::always_inline]] inline void steps(Window<E>& w, const Constants<E>& constants, Sums& sums, std::int32_t n,
                                         Rows* rows) {
  for (std::int32_t k = 2; k < n; ++k) {
    if constexpr (traced) {
      step<E, true>(w, constants, sums, rows->emplace_back().data());
    } else {
      step<E>(w, constants, sums);
    }
  }
}

// A type with in-range operations (SoftExtended) runs its steps in blocks:
// a block whose window, constants and sums are all normal numbers runs in
// range, testing no operand, and is done again in full when one of its
// values leaves the normal range. After such a block the next ones run in
// full, twice as many each time an attempt fails again (up to
// maxFullBlocks), so that a case that stays at the limits of the range pays
// little for its attempts. The bits are those of the full steps either way.
template <typename E>
constexpr bool hasInRangeOperations = requires {
  typename E::InRange;
};

inline constexpr std::int32_t blockSteps = 32;
inline constexpr std::int32_t maxFullBlocks = 256;

// The window's terms are read widened and, picked, widened in range: each
// is a normal binary64 number.
template <typename E>
bool inRange(const Window<E>& w) {
  return w.x0.held.isNormalBinary64() && w.y0.held.isNormalBinary64() && w.z0.held.isNormalBinary64() &&
         w.u0.held.isNormalBinary64() && w.x1.held.isNormalBinary64() && w.y1.held.isNormalBinary64() &&
         w.z1.held.isNormalBinary64() && w.u1.held.isNormalBinary64();
}

template <typename E>
bool inRange(const Constants<E>& k) {
  return k.a.held.isNormal() && k.b.held.isNormal() && k.c.held.isNormal() && k.d.held.isNormal() && k.ab.isNormal() &&
         k.abc.isNormal();
}

template <typename E>
bool inRange(const WidenedSums<E>& sums) {
  bool normal = true;
#define RECURRENCE_SUM_IN_RANGE(name) normal = normal && sums.name.isNormal();
  RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_SUM_IN_RANGE)
#undef RECURRENCE_SUM_IN_RANGE
  return normal;
}

// The in-range block is a function of its own: inlined beside the full
// step, the two shared registers badly and the in-range step lost what it
// gains. It runs on copies of the window and the sums, which the compiler
// keeps in registers better than what a reference reaches, and keeps them
// only when the block completes.
template <typename E>
[[gnu::noinline]] bool stepsInRange(Window<E>& w, const Constants<E>& constants, WidenedSums<E>& sums,
                                    std::int32_t count) {
  Window<E> blockWindow = w;
  WidenedSums<E> blockSums = sums;
  for (std::int32_t i = 0; i < count; ++i) {
    if (step<E, false, true>(blockWindow, constants, blockSums)) return false;
  }
  w = blockWindow;
  sums = blockSums;
  return true;
}

template <typename E>
[[gnu::always_inline]] inline void stepsInBlocks(Window<E>& w, const Constants<E>& constants, WidenedSums<E>& sums,
                                                 std::int32_t n) {
  const bool constantsInRange = inRange(constants);
  std::int32_t fullBlocks = 0;
  std::int32_t nextFullBlocks = 1;
  for (std::int32_t k = 2; k < n;) {
    const std::int32_t count = std::min(blockSteps, n - k);
    if (fullBlocks == 0 && constantsInRange && inRange(w) && inRange(sums)) {
      if (stepsInRange(w, constants, sums, count)) {
        k += count;
        nextFullBlocks = 1;
        continue;
      }
      fullBlocks = nextFullBlocks;
      nextFullBlocks = std::min(2 * nextFullBlocks, maxFullBlocks);
    }
    for (std::int32_t i = 0; i < count; ++i) step<E>(w, constants, sums);
    k += count;
    if (fullBlocks > 0) --fullBlocks;
  }
}

// The portable kernel, traced when traced (one row of rows a step).
template <typename E, bool traced, typename Rows = void>
KernelResult runCase(AccumulatorBank& bank, const CaseRecord& record, Rows* rows = nullptr) {
  ExtendedTraits<E>::prepare();
  feedTerms<E>(bank, record.x0, record.y0, record.z0, record.u0);
  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  Window<E> w{termOf<E>(record.x0),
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
  const Constants<E> constants(record);
  if constexpr (ExtendedTraits<E>::widensForFree) {
    steps<E, traced>(w, constants, bank, record.n, rows);
  } else {
    // Widening costs instructions here: the run holds the sums widened.
    WidenedSums<E> sums(bank);
    if constexpr (hasInRangeOperations<E> && !traced) {
      stepsInBlocks(w, constants, sums, record.n);
    } else {
      steps<E, traced>(w, constants, sums, record.n, rows);
    }
    sums.writeTo(bank);
  }
  return KernelResult{w.x1.binary, w.y1.binary, w.z1.binary, w.u1.binary};
}

}  // namespace kernel::portable

namespace kernel {

template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record) {
  return portable::runCase<E, false>(bank, record);
}

}  // namespace kernel
