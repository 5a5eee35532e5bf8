// The kernel against a second, independent transcription of the recurrence,
// written directly in x87 long double in long_double_recurrence.h (only where
// long double is that format).
// Random cases, special values included, run through both on long histories.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "kernel/recurrence_kernel.h"
#include "kernel/step_trace.h"
#include "kernel_diagnosis.h"
#include "random_cases.h"
#include "reference/long_double_recurrence.h"
#include "test_support.h"

#if RECURRENCE_HAS_X87_EXTENDED

namespace {

// Every result and sum that differs, both labelled, and the first step and
// trace point at which the transcription parts from the statement list
// (traced over the software type from the bank before the case); empty when
// results and sums agree. The sums are held to each other case by case, so
// the case that fails is the first of its history that parted: the sums it
// began with are the same in both.
std::string disagreement(const kernel::CaseRecord& record, const kernel::AccumulatorBank& bankBefore,
                         const kernel::KernelResult& expected, const reference::Sums& expectedSums,
                         const kernel::KernelResult& actual, const kernel::AccumulatorBank& actualSums) {
  std::string text;
  const struct {
    const char* name;
    double expected, actual;
  } fields[] = {{"x", expected.x, actual.x},
                {"y", expected.y, actual.y},
                {"z", expected.z, actual.z},
                {"u", expected.u, actual.u},
#define RECURRENCE_SUM_ROW(name) {#name, expectedSums.name, actualSums.name},
                RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_SUM_ROW)
#undef RECURRENCE_SUM_ROW
  };
  for (const auto& field : fields) {
    if (testing_support::bitsOf(field.expected) != testing_support::bitsOf(field.actual)) {
      text.append(" ").append(field.name).append(": ");
      text.append(testing_support::twoValues("transcription", field.expected, "kernel", field.actual)).append(";");
    }
  }
  if (text.empty()) {
    return text;
  }
  kernel::AccumulatorBank listBank = bankBefore, transcriptionBank = bankBefore;
  kernel::CaseTrace transcription;
  reference::runCase(transcriptionBank, record, {}, &transcription);
  return text + " " +
         testing_support::firstDifference("transcription", transcription, "statement list (software kernel)",
                                          kernel::traceCasePortable<arithmetic::SoftExtended>(listBank, record));
}

TEST(KernelReference, AgreesBitForBitOnRandomHistories) {
  std::mt19937_64 generator(4242);
  int histories = 10000;
  if (const char* count = std::getenv("KERNEL_REFERENCE_HISTORIES")) {
    histories = std::atoi(count);
  }
  for (int history = 0; history < histories; ++history) {
    kernel::RecurrenceKernel kernel;
    reference::Sums referenceSums;
    for (int caseIndex = 0; caseIndex < 20; ++caseIndex) {
      const kernel::CaseRecord record = testing_support::randomRecord(generator);
      const kernel::AccumulatorBank bankBefore = kernel.bank();
      const kernel::KernelResult actual = kernel.run(record);
      const kernel::KernelResult expected = reference::runCase(referenceSums, record);
      ASSERT_EQ("", disagreement(record, bankBefore, expected, referenceSums, actual, kernel.bank()))
          << "history " << history << ", case " << caseIndex
          << " (the first of the history to part): " << testing_support::describe(record);
    }
  }
}

}  // namespace

#endif
