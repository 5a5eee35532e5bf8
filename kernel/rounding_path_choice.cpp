#include "kernel/rounding_path_choice.h"

namespace kernel {

RoundingPath RoundingPathChoice::next() const {
  if (trialsLeft_ == 0) {
    return chosen_;
  }
  // The register while it has no more samples than the store: the first
  // block of a case goes in the register, as without a choice.
  return inRegisterSamples_ <= byStoreSamples_ || byStoreSamples_ >= samplesPerPath ? RoundingPath::inRegister
                                                                                    : RoundingPath::byStore;
}

void RoundingPathChoice::record(RoundingPath taken, std::uint64_t ticks) {
  if (trialsLeft_ == 0) {
    return;
  }
  int& samples = taken == RoundingPath::inRegister ? inRegisterSamples_ : byStoreSamples_;
  std::uint64_t& fastest = taken == RoundingPath::inRegister ? fastestInRegister_ : fastestByStore_;
  if (samples == 0 || ticks < fastest) {
    fastest = ticks;
  }
  ++samples;
  --trialsLeft_;
  if (trialsLeft_ == 0 || (inRegisterSamples_ >= samplesPerPath && byStoreSamples_ >= samplesPerPath)) {
    decide();
  }
}

void RoundingPathChoice::decide() {
  trialsLeft_ = 0;
  chosen_ = inRegisterSamples_ > 0 && byStoreSamples_ > 0 && fastestByStore_ < fastestInRegister_
                ? RoundingPath::byStore
                : RoundingPath::inRegister;
}

}  // namespace kernel
