#pragma once
// RoundingPathChoice: which of its two rounding paths the x87 kernel keeps
// for the rest of a long case, from the times of the case's first blocks of
// steps. Both paths give the same bits: the choice decides the speed only
// (the in-register path is fast only where the processor predicts the word
// each fldcw loads).
//
// A case of fewer than minimumStepsToChoose steps is not timed: next() is
// the register throughout and timing() false. In a longer case the first
// blocks are trials: next() asks for the register and for the store in turn,
// and the driver times each whole trial block it runs and reports it with
// the path that ran it (record); an in-register block that had to be done
// again is reported only by its store run. When each path has
// samplesPerPath blocks, or after maximumTrialBlocks, the choice is made
// once: the store when its fastest block took fewer ticks than the fastest
// in-register block, otherwise (a tie, or no in-register block kept) the
// register. Plain arithmetic on the numbers given: no clock of its own.

#include <cstdint>

namespace kernel {

enum class RoundingPath : std::uint8_t { inRegister, byStore };

class RoundingPathChoice {
 public:
  static constexpr std::int64_t minimumStepsToChoose = 16384;
  static constexpr int samplesPerPath = 3;
  static constexpr int maximumTrialBlocks = 32;

  explicit RoundingPathChoice(std::int64_t steps)
      : trialsLeft_(steps >= minimumStepsToChoose ? maximumTrialBlocks : 0) {}

  // Whether the next block is a trial, to be timed and recorded.
  bool timing() const { return trialsLeft_ > 0; }
  // The path the next block should take.
  RoundingPath next() const;
  // One timed trial block: the path that ran it and its duration.
  void record(RoundingPath taken, std::uint64_t ticks);

 private:
  void decide();

  int trialsLeft_;
  int inRegisterSamples_ = 0;
  int byStoreSamples_ = 0;
  std::uint64_t fastestInRegister_ = 0;
  std::uint64_t fastestByStore_ = 0;
  RoundingPath chosen_ = RoundingPath::inRegister;
};

}  // namespace kernel
