// The kernels against each other, bit for bit, results and every running
// sum: the kernel written for the x87 on both of its rounding paths, the
// portable kernel over the x87's long double and the transcription in
// long_double_recurrence.h, each against the portable kernel over the
// software type, an implementation that shares neither hardware nor compiled
// floating-point code with them. On the shipped case files, the kernel's own
// cases, random histories of many short cases on one bank
// (KERNEL_DIFFERENTIAL_CASES cases, 10^6 by default), special values and
// ties included, and long random cases that run into the range limits after
// many steps (KERNEL_DIFFERENTIAL_LONG_CASES, 10^4 by default), and histories
// built to put stored values by binary64 halfway points, comparison operands
// equal and one ulp apart, and terms across the range limits.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/case_reader.h"
#include "kernel/recurrence_kernel.h"
#include "kernel/step_trace.h"
#include "kernel/x87_kernel.h"
#include "kernel_diagnosis.h"
#include "random_cases.h"
#include "reference/long_double_recurrence.h"
#include "test_support.h"

#if RECURRENCE_HAS_X87_EXTENDED

namespace {

using kernel::AccumulatorBank;
using kernel::CaseRecord;
using kernel::KernelResult;
using testing_support::describe;
using testing_support::firstDifference;

constexpr const char* softwareName = "software kernel";
constexpr const char* transcriptionName = "long double transcription";

// The five kernels, each on its own bank; every run is compared at once
// with the software kernel. Where a kernel's results or sums differ, the
// case is run again traced from the banks as they were before it, and the
// report names the kernel, the first step and trace point at which its value
// differs and both values. When every form made from the statement list
// agrees and the hand transcription alone differs, the report says so: then
// the list and the transcription part at that statement. A kernel that
// entered the case with sums of its own, inherited from an earlier case of
// the history, is not traced (every trace would part at the first sum read):
// the report names the case where its results or sums first differed.
class KernelSet {
 public:
  // Empty when all gave the same bits, else what differed.
  std::string run(const CaseRecord& record) {
    const int caseIndex = casesRun_++;
    const Banks before = banks_;
    const KernelResult expected = kernel::runCasePortable<arithmetic::SoftExtended>(banks_.software, record);
    const KernelResult inRegister = kernel::runCaseOnX87RoundingInRegister(banks_.inRegister, record);
    const KernelResult byStore = kernel::runCaseOnX87RoundingByStore(banks_.byStore, record);
    const KernelResult portable = kernel::runCasePortable<arithmetic::HardwareExtended>(banks_.portable, record);
    const KernelResult transcribed = reference::runCase(banks_.transcribed, record);
    const auto softwareTrace = [&] {
      AccumulatorBank softwareBank = before.software;
      return kernel::traceCasePortable<arithmetic::SoftExtended>(softwareBank, record);
    };
    std::string problems;
    const auto check = [&](Kernel which, const KernelResult& actual, auto traceFrom) {
      const char* const kernelName = kernelNames[which];
      const std::string values = differences(kernelName, expected, banks_.software, actual, banks_.*bankOf[which]);
      if (values.empty()) {
        return;
      }
      problems.append(problems.empty() ? "" : "; ").append(kernelName).append(" differs from the ");
      problems.append(softwareName).append(":").append(values).append("; ");
      if (firstParted_[which] >= 0) {
        problems.append("its sums differed before this case, since case ").append(std::to_string(firstParted_[which]));
        problems.append(" of this history, the first where its results or sums differed: look there");
        return;
      }
      firstParted_[which] = caseIndex;
      const std::string difference = firstDifference(softwareName, softwareTrace(), kernelName, traceFrom(before));
      problems.append(difference.empty()
                          ? "the traces of this case agree at every point: the values part outside the traced "
                            "steps (the feed of index 0, or the banks before the case)"
                          : difference);
    };
    check(inRegisterKernel, inRegister, [&](Banks banks) {
      return kernel::traceCaseOnX87(banks.inRegister, record, kernel::RoundingPath::inRegister);
    });
    check(byStoreKernel, byStore,
          [&](Banks banks) { return kernel::traceCaseOnX87(banks.byStore, record, kernel::RoundingPath::byStore); });
    check(portableKernel, portable,
          [&](Banks banks) { return kernel::traceCasePortable<arithmetic::HardwareExtended>(banks.portable, record); });
    const bool generatedFormsAgree = problems.empty();
    check(transcription, transcribed, [&](Banks banks) {
      kernel::CaseTrace trace;
      reference::runCase(banks.transcribed, record, {}, &trace);
      return trace;
    });
    if (generatedFormsAgree && !problems.empty()) {
      problems =
          "every form made from kernel/step_statements.h gives the same bits, and the hand transcription "
          "(reference/long_double_recurrence.h) parts from them: the statement and its transcription "
          "disagree; " +
          problems;
    }
    return problems;
  }

 private:
  struct Banks {
    AccumulatorBank software;
    AccumulatorBank inRegister;
    AccumulatorBank byStore;
    AccumulatorBank portable;
    reference::Sums transcribed;
  };
  // The kernels held to the software one.
  enum Kernel { inRegisterKernel, byStoreKernel, portableKernel, transcription, kernelCount };
  static constexpr const char* kernelNames[kernelCount] = {"x87 kernel rounding in the register",
                                                           "x87 kernel rounding by store",
                                                           "portable kernel on long double", transcriptionName};
  static constexpr AccumulatorBank Banks::*bankOf[kernelCount] = {&Banks::inRegister, &Banks::byStore, &Banks::portable,
                                                                  &Banks::transcribed};

  // Every value that differs, both labelled; empty when none does.
  static std::string differences(const char* kernelName, const KernelResult& expected,
                                 const AccumulatorBank& expectedBank, const KernelResult& actual,
                                 const AccumulatorBank& actualBank) {
    const struct {
      const char* name;
      double expected;
      double actual;
    } values[] = {{"x", expected.x, actual.x},
                  {"y", expected.y, actual.y},
                  {"z", expected.z, actual.z},
                  {"u", expected.u, actual.u},
#define RECURRENCE_SUM_ROW(name) {#name, expectedBank.name, actualBank.name},
                  RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_SUM_ROW)
#undef RECURRENCE_SUM_ROW
    };
    std::string text;
    for (const auto& value : values) {
      if (testing_support::bitsOf(value.expected) != testing_support::bitsOf(value.actual)) {
        text.append(text.empty() ? " " : "; ").append(value.name).append(": ");
        text.append(testing_support::twoValues(softwareName, value.expected, kernelName, value.actual));
      }
    }
    return text;
  }

  Banks banks_;
  int casesRun_ = 0;
  // The case of the history where each kernel's values first differed; -1 while none has.
  int firstParted_[kernelCount] = {-1, -1, -1, -1};
};

TEST(KernelDifferential, AgreeOnTheCaseFiles) {
  for (const char* name : {"finite_cases.dat", "special_cases.dat", "subnormal_cases.dat"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TEST_DATA_DIR "/") + name;
    formats::CaseReader reader(path.c_str());
    ASSERT_TRUE(reader.isOpen());
    std::int32_t count = 0;
    reader.readCaseCount(count);
    ASSERT_GT(count, 0);
    KernelSet kernels;
    for (std::int32_t index = 0; index < count; ++index) {
      CaseRecord record;
      reader.readCaseRecord(record);
      ASSERT_EQ("", kernels.run(record)) << "case " << index << ": " << describe(record);
    }
  }
}

// The kernel's own cases in one history, and each on a fresh bank.
TEST(KernelDifferential, AgreeOnTheKernelCases) {
  const CaseRecord cases[] = {
      {3, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
      {4, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
      {2, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
      {1, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
      {std::numeric_limits<std::int32_t>::min(), 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8},
      {3, 6.1, -4, 0.5, 3.3, 0, -3.1, 2, 2, 2, -4.4, -6, 2.3},
      {3, -7.4, -2, 8.2, -1.9, -4, -2, -5, -1, -7.9, -8.5, -4.4, 4.3},
      {40, -7.4, -2, 8.2, -1.9, -4, -2, -5, -1, -7.9, -8.5, -4.4, 4.3},
      {3, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1000, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75},
  };
  KernelSet history;
  for (const CaseRecord& record : cases) {
    EXPECT_EQ("", history.run(record)) << "in one history: " << describe(record);
    KernelSet fresh;
    EXPECT_EQ("", fresh.run(record)) << "fresh: " << describe(record);
  }
}

// The traced forms themselves: every trace point of every step the same in
// each form, on a case whose values stay normal (where the in-register form's
// trace is the kernel's) and on one that runs into the range limits.
TEST(KernelDifferential, TracesAgreeAtEveryPoint) {
  const CaseRecord cases[] = {
      {300, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75},
      {300, -1.3, 3.9, 1.8, -9, -9.72e150, -5.61e150, 0.5e150, 1e150, -5.57e150, 8.4e150, 8.36e150, 9.75e150},
  };
  for (const CaseRecord& record : cases) {
    SCOPED_TRACE(describe(record));
    AccumulatorBank software, inRegister, byStore, portable, transcribed;
    const kernel::CaseTrace expected = kernel::traceCasePortable<arithmetic::SoftExtended>(software, record);
    ASSERT_EQ(expected.size(), std::size_t{298});
    EXPECT_EQ("", firstDifference(softwareName, expected, "x87 kernel rounding by store",
                                  kernel::traceCaseOnX87(byStore, record, kernel::RoundingPath::byStore)));
    EXPECT_EQ("", firstDifference(softwareName, expected, "portable kernel on long double",
                                  kernel::traceCasePortable<arithmetic::HardwareExtended>(portable, record)));
    kernel::CaseTrace transcription;
    reference::runCase(transcribed, record, {}, &transcription);
    EXPECT_EQ("", firstDifference(softwareName, expected, transcriptionName, transcription));
    if (&record == &cases[0]) {
      EXPECT_EQ("", firstDifference(softwareName, expected, "x87 kernel rounding in the register",
                                    kernel::traceCaseOnX87(inRegister, record, kernel::RoundingPath::inRegister)));
    }
  }
}

// Random cases, casesPerHistory of them on each set of fresh banks; the
// count from the environment variable countVariable where it is set.
void expectAgreementOnRandomCases(const char* countVariable, long cases, std::uint64_t seed, int casesPerHistory,
                                  std::int32_t maxSteps) {
  if (const char* count = std::getenv(countVariable)) {
    cases = std::atol(count);
  }
  std::mt19937_64 generator(seed);
  for (long history = 0; history * casesPerHistory < cases; ++history) {
    KernelSet kernels;
    for (int caseIndex = 0; caseIndex < casesPerHistory; ++caseIndex) {
      const CaseRecord record = testing_support::randomRecord(generator, maxSteps);
      ASSERT_EQ("", kernels.run(record)) << "history " << history << ", case " << caseIndex << ": " << describe(record);
    }
  }
}

// Short cases: many fresh start values, the sums carried across them.
TEST(KernelDifferential, AgreeOnRandomHistories) {
  expectAgreementOnRandomCases("KERNEL_DIFFERENTIAL_CASES", 1000000, 20261222, 20, 21);
}

// Cases of hundreds of steps, over several blocks of the in-register path:
// terms and sums that leave the normal range after many steps, and come back.
TEST(KernelDifferential, AgreeOnLongRandomCases) {
  expectAgreementOnRandomCases("KERNEL_DIFFERENTIAL_LONG_CASES", 10000, 1402, 4, 1000);
}

// A value near x in one of the ways that are hardest on a rounding or a
// comparison: x itself, x negated, a neighbour one ulp away, halfway to its
// neighbour and within 2^-60 of that, or scaled far up or down (2^-262 to
// 2^262, 2^-600 to 2^600, and to the subnormal and overflow limits).
double plantedNear(std::mt19937_64& generator, double x) {
  const std::uint64_t bits = generator();
  const double ulp = std::nextafter(std::fabs(x), std::numeric_limits<double>::infinity()) - std::fabs(x);
  switch (bits % 11) {
    case 0:
      return x;
    case 1:
      return -x;
    case 2:
      return std::nextafter(x, (bits >> 8) % 2 ? 1e308 : -1e308);
    case 3:
    case 4:
      // ulp / 2 plus or minus up to 2^-60 of x: x plus this is a sum near a binary64 halfway point.
      return ulp / 2 + std::ldexp(static_cast<double>(static_cast<std::int64_t>((bits >> 8) % 33) - 16), -64) * x;
    case 5:
      return std::ldexp(x, static_cast<int>((bits >> 9) % 13) + ((bits >> 8) % 2 ? 250 : -262));
    case 6:
      // Products of two or three of these cross the limits.
      return std::ldexp(x, static_cast<int>((bits >> 8) % 1201) - 600);
    case 7:
      return std::ldexp(x, (bits >> 8) % 2 ? 1000 : -1040);
    case 8:
      // Below a power of two the neighbour is half as far: -ulp / 4 and 2^-62 of x either side.
      return -ulp / 4 + std::ldexp(static_cast<double>(static_cast<std::int64_t>((bits >> 8) % 33) - 16), -66) * x;
    default:
      return static_cast<double>(static_cast<std::int64_t>((bits >> 8) % 2001) - 1000) / 100.0;
  }
}

// Records whose fields lean on each other: each field near an earlier one
// (so that sums of two stored terms land on or by halfway points and
// comparisons tie), and the rest short decimals; and b + u[0] against u[1]
// equal or one ulp apart, where that sum is a binary64 value.
CaseRecord plantedRecord(std::mt19937_64& generator) {
  CaseRecord record = testing_support::randomRecord(generator, 12);
  std::vector<double> earlier;
  for (double* field : {&record.a, &record.b, &record.c, &record.d, &record.x0, &record.y0, &record.z0, &record.u0,
                        &record.x1, &record.y1, &record.z1, &record.u1}) {
    if (!earlier.empty() && generator() % 2 == 0) {
      const double base = earlier[generator() % earlier.size()];
      *field = plantedNear(generator, std::isfinite(base) && base != 0 ? base : 1.0);
    } else if (generator() % 4 == 0) {
      *field =
          plantedNear(generator, static_cast<double>(static_cast<std::int64_t>(generator() % 2001) - 1000) / 100.0);
    }
    earlier.push_back(*field);
  }
  if (generator() % 3 == 0) {
    const double sum = record.b + record.u0;
    const std::uint64_t pick = generator() % 3;
    record.u1 = pick == 0 ? sum : std::nextafter(sum, pick == 1 ? 1e308 : -1e308);
  }
  return record;
}

// Histories of such records (KERNEL_DIFFERENTIAL_PLANTED_CASES, 2 10^5 by default).
TEST(KernelDifferential, AgreeOnPlantedHistories) {
  long cases = 200000;
  if (const char* count = std::getenv("KERNEL_DIFFERENTIAL_PLANTED_CASES")) {
    cases = std::atol(count);
  }
  std::mt19937_64 generator(20261224);
  for (long history = 0; history * 20 < cases; ++history) {
    KernelSet kernels;
    for (int caseIndex = 0; caseIndex < 20; ++caseIndex) {
      const CaseRecord record = plantedRecord(generator);
      ASSERT_EQ("", kernels.run(record)) << "history " << history << ", case " << caseIndex << ": " << describe(record);
    }
  }
}

}  // namespace

#endif
