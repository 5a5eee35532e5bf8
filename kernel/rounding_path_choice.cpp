#include "kernel/rounding_path_choice.h"

namespace kernel {

bool RoundingPathChoice::measureBefore(std::int64_t steps) {
  if (asked_) {
    return false;
  }
  stepsSoFar_ += steps;
  if (stepsSoFar_ < stepsBeforeMeasuring) {
    return false;
  }
  asked_ = true;
  roundsLeft_ = measurementRounds;
  return true;
}

void RoundingPathChoice::record(std::optional<std::uint64_t> inRegisterTicks, std::uint64_t byStoreTicks) {
  if (roundsLeft_ == 0) {
    return;
  }
  if (inRegisterTicks && (!fastestInRegister_ || *inRegisterTicks < *fastestInRegister_)) {
    fastestInRegister_ = inRegisterTicks;
  }
  if (!fastestByStore_ || byStoreTicks < *fastestByStore_) {
    fastestByStore_ = byStoreTicks;
  }
  if (--roundsLeft_ == 0) {
    path_ =
        fastestInRegister_ && *fastestInRegister_ < *fastestByStore_ ? RoundingPath::inRegister : RoundingPath::byStore;
  }
}

}  // namespace kernel
