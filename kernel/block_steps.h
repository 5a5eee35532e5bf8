#pragma once
// The steps of a case on the software type, in blocks of blockSteps: each
// block runs first on FastPathExtended (fast_path_extended.h), from a copy of
// the window and the sums; when a value it leaves there is unusual, the
// block runs again from the copy on SoftExtended, and the blocks after it
// too, for a stretch that doubles with every block redone in a row (up to
// maxSlowBlocks), before the fast path is tried again. A case whose
// constants have no usual form runs on SoftExtended alone. The window and
// the sums come out as the steps on SoftExtended alone leave them, bit for
// bit.

#include <cstdint>

#include "arithmetic/soft_extended.h"
#include "kernel/accumulator_bank.h"
#include "kernel/case_record.h"
#include "kernel/portable_step.h"

namespace kernel {

inline constexpr std::int32_t blockSteps = 16;
inline constexpr std::int32_t maxSlowBlocks = 256;

// What the blocks did, for the tests: blocks kept from the fast path, blocks
// done again, and steps run on SoftExtended in all (redone blocks included).
struct BlockStepCounts {
  std::int64_t fastBlocks = 0;
  std::int64_t redoneBlocks = 0;
  std::int64_t softSteps = 0;
};

// Performs `steps` steps from the window and the sums given.
BlockStepCounts runSoftStepsInBlocks(portable::Window<arithmetic::SoftExtended>& window,
                                     const portable::Constants<arithmetic::SoftExtended>& constants,
                                     WidenedSums<arithmetic::SoftExtended>& sums, const CaseRecord& record,
                                     std::int64_t steps);

}  // namespace kernel
