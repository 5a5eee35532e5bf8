#include "kernel/block_steps.h"

#include <algorithm>

#include "arithmetic/fast_path_extended.h"

namespace kernel {

namespace {

using arithmetic::FastPathExtended;
using arithmetic::SoftExtended;
using portable::Constants;
using portable::Term;
using portable::Window;
using Fast = FastPathExtended;
using Soft = SoftExtended;

// Each loop a function of its own: inlined into one, the two steps' code
// shared the registers badly.
template <typename E>
[[gnu::noinline]] void stepsOn(Window<E>& w, const Constants<E>& k, WidenedSums<E>& sums, std::int64_t count) {
  Window<E> local = w;
  WidenedSums<E> localSums = sums;
  for (std::int64_t i = 0; i < count; ++i) portable::step<E>(local, k, localSums);
  w = local;
  sums = localSums;
}

Term<Fast> fastTerm(const Term<Soft>& t) { return {t.binary, Fast::fromSoft(t.held)}; }
Term<Soft> softTerm(const Term<Fast>& t) { return {t.binary, t.held.toSoft()}; }

#define BLOCK_STEPS_WINDOW_TERMS(T) T(x0) T(y0) T(z0) T(u0) T(x1) T(y1) T(z1) T(u1)
#define BLOCK_STEPS_WINDOW_NEW(T) T(x2) T(y2) T(z2) T(u2)

// False when a value has no usual form.
bool toFast(const Window<Soft>& w, const WidenedSums<Soft>& sums, Window<Fast>& fastWindow,
            WidenedSums<Fast>& fastSums) {
  bool unusual = false;
#define BLOCK_STEPS_TERM(name) fastWindow.name = fastTerm(w.name), unusual |= fastWindow.name.held.isUnusual();
#define BLOCK_STEPS_NEW(name) fastWindow.name = Fast::fromSoft(w.name);
#define BLOCK_STEPS_SUM(name) fastSums.name = Fast::fromSoft(sums.name), unusual |= fastSums.name.isUnusual();
  BLOCK_STEPS_WINDOW_TERMS(BLOCK_STEPS_TERM)
  BLOCK_STEPS_WINDOW_NEW(BLOCK_STEPS_NEW)
  RECURRENCE_ACCUMULATOR_SUMS(BLOCK_STEPS_SUM)
#undef BLOCK_STEPS_TERM
#undef BLOCK_STEPS_NEW
#undef BLOCK_STEPS_SUM
  return !unusual;
}

// For values none of which is unusual.
void toSoft(const Window<Fast>& fastWindow, const WidenedSums<Fast>& fastSums, Window<Soft>& w,
            WidenedSums<Soft>& sums) {
#define BLOCK_STEPS_TERM(name) w.name = softTerm(fastWindow.name);
#define BLOCK_STEPS_SUM(name) sums.name = fastSums.name.toSoft();
  BLOCK_STEPS_WINDOW_TERMS(BLOCK_STEPS_TERM)
  RECURRENCE_ACCUMULATOR_SUMS(BLOCK_STEPS_SUM)
#undef BLOCK_STEPS_TERM
#undef BLOCK_STEPS_SUM
  // The new terms are the previous ones again after a rotation.
  w.x2 = w.x1.held, w.y2 = w.y1.held, w.z2 = w.z1.held, w.u2 = w.u1.held;
}

bool anyUnusual(const Window<Fast>& w, const WidenedSums<Fast>& sums) {
  bool unusual = false;
#define BLOCK_STEPS_TERM(name) unusual |= w.name.held.isUnusual();
#define BLOCK_STEPS_SUM(name) unusual |= sums.name.isUnusual();
  BLOCK_STEPS_WINDOW_TERMS(BLOCK_STEPS_TERM)
  RECURRENCE_ACCUMULATOR_SUMS(BLOCK_STEPS_SUM)
#undef BLOCK_STEPS_TERM
#undef BLOCK_STEPS_SUM
  return unusual;
}

// The constants from the software ones, as the steps on SoftExtended see
// them; false when one has no usual form.
bool fastConstants(const Constants<Soft>& k, Constants<Fast>& fast) {
  fast.a = fastTerm(k.a), fast.b = fastTerm(k.b), fast.c = fastTerm(k.c), fast.d = fastTerm(k.d);
  fast.zero = fastTerm(k.zero);
  fast.ab = Fast::fromSoft(k.ab), fast.abc = Fast::fromSoft(k.abc);
  return !(fast.a.held.isUnusual() || fast.b.held.isUnusual() || fast.c.held.isUnusual() || fast.d.held.isUnusual() ||
           fast.zero.held.isUnusual() || fast.ab.isUnusual() || fast.abc.isUnusual());
}

}  // namespace

BlockStepCounts runSoftStepsInBlocks(Window<Soft>& w, const Constants<Soft>& k, WidenedSums<Soft>& sums,
                                     const CaseRecord& record, std::int64_t steps) {
  BlockStepCounts counts;
  Constants<Fast> fastK(record);
  if (!fastConstants(k, fastK)) {
    stepsOn(w, k, sums, steps);
    counts.softSteps = steps;
    return counts;
  }
  Window<Fast> fastW{};
  WidenedSums<Fast> fastSums(AccumulatorBank{});
  bool onFast = toFast(w, sums, fastW, fastSums);
  std::int32_t slowBlocksLeft = 0;
  std::int32_t slowStretch = 1;
  while (steps > 0) {
    const std::int64_t count = std::min<std::int64_t>(blockSteps, steps);
    steps -= count;
    if (onFast) {
      const Window<Fast> savedW = fastW;
      const WidenedSums<Fast> savedSums = fastSums;
      stepsOn(fastW, fastK, fastSums, count);
      if (!anyUnusual(fastW, fastSums)) [[likely]] {
        ++counts.fastBlocks;
        slowStretch = 1;
        continue;
      }
      ++counts.redoneBlocks;
      toSoft(savedW, savedSums, w, sums);
      onFast = false;
      slowBlocksLeft = slowStretch;
      slowStretch = std::min(2 * slowStretch, maxSlowBlocks);
    }
    stepsOn(w, k, sums, count);
    counts.softSteps += count;
    if (--slowBlocksLeft <= 0) onFast = toFast(w, sums, fastW, fastSums);
  }
  if (onFast) toSoft(fastW, fastSums, w, sums);
  return counts;
}

}  // namespace kernel
