// The x87 kernel against the portable one, bit for bit, results and sums:
// on the shipped case files and the kernel's own cases, and on random
// histories of many cases on one bank, special values and ties included.

#include "kernel/x87_kernel.h"

#include <bit>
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
#include "test_support.h"

#if RECURRENCE_HARDWARE_EXTENDED

namespace {

using kernel::AccumulatorBank;
using kernel::CaseRecord;
using kernel::KernelResult;
using testing_support::bitsOf;

// Both kernels, each on its own bank; every run is compared at once.
class KernelPair {
 public:
  // Empty when both gave the same bits, else what differed.
  std::string run(const CaseRecord& record) {
    const KernelResult expected = kernel::runCasePortable(portable_, record);
    const KernelResult actual = kernel::runCaseOnX87(onX87_, record);
    std::string problems;
    compare(problems, "x", expected.x, actual.x);
    compare(problems, "y", expected.y, actual.y);
    compare(problems, "z", expected.z, actual.z);
    compare(problems, "u", expected.u, actual.u);
    compare(problems, "sumSqX", portable_.sumSqX, onX87_.sumSqX);
    compare(problems, "sumSqY", portable_.sumSqY, onX87_.sumSqY);
    compare(problems, "sumSqZ", portable_.sumSqZ, onX87_.sumSqZ);
    compare(problems, "sumXPlusU", portable_.sumXPlusU, onX87_.sumXPlusU);
    compare(problems, "sumAbsXMinusU", portable_.sumAbsXMinusU, onX87_.sumAbsXMinusU);
    compare(problems, "sumYPlusU", portable_.sumYPlusU, onX87_.sumYPlusU);
    return problems;
  }

 private:
  static void compare(std::string& problems, const char* name, double expected, double actual) {
    if (bitsOf(expected) != bitsOf(actual)) {
      problems.append(" ").append(name).append(": portable ").append(testing_support::hexOf(expected));
      problems.append(", x87 ").append(testing_support::hexOf(actual));
    }
  }

  AccumulatorBank portable_;
  AccumulatorBank onX87_;
};

std::string describe(const CaseRecord& r) {
  std::string text = "n = ";
  text.append(std::to_string(r.n));
  for (double field : {r.a, r.b, r.c, r.d, r.x0, r.y0, r.z0, r.u0, r.x1, r.y1, r.z1, r.u1}) {
    text.append(" ").append(testing_support::hexOf(field));
  }
  return text;
}

TEST(X87Kernel, AgreesOnTheCaseFiles) {
  for (const char* name : {"finite_cases.dat", "special_cases.dat"}) {
    SCOPED_TRACE(name);
    std::string path = TEST_DATA_DIR "/";
    path.append(name);
    formats::CaseReader reader(path.c_str());
    ASSERT_TRUE(reader.isOpen());
    std::int32_t count = 0;
    reader.readCaseCount(count);
    ASSERT_GT(count, 0);
    KernelPair pair;
    for (std::int32_t index = 0; index < count; ++index) {
      CaseRecord record;
      reader.readCaseRecord(record);
      ASSERT_EQ("", pair.run(record)) << "case " << index << ": " << describe(record);
    }
  }
}

// The kernel's own cases in one history, and each on a fresh bank.
TEST(X87Kernel, AgreesOnTheKernelCases) {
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
  KernelPair history;
  for (const CaseRecord& record : cases) {
    EXPECT_EQ("", history.run(record)) << "in one history: " << describe(record);
    KernelPair fresh;
    EXPECT_EQ("", fresh.run(record)) << "fresh: " << describe(record);
  }
}

// Mostly short decimals, where branches, cancellation and ties matter; else
// values from the edges of binary64 and NaNs of every kind, and now and then
// a value the record already holds, for ties between the terms.
double randomValue(std::mt19937_64& generator, const std::vector<double>& earlier) {
  constexpr double specials[] = {0.0,
                                 -0.0,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::max(),
                                 -std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::min(),
                                 -std::numeric_limits<double>::denorm_min(),
                                 1e154,
                                 -1e-160,
                                 1.0,
                                 -1.0};
  const std::uint64_t choice = generator() % 32;
  const std::uint64_t bits = generator();
  switch (choice) {
    case 0:
    case 1:
      return specials[bits % std::size(specials)];
    case 2:  // a quiet NaN of either sign and any payload
      return std::bit_cast<double>(bits | 0x7ff8000000000000u);
    case 3:  // a subnormal of either sign
      return std::bit_cast<double>(bits & 0x800fffffffffffffu);
    case 4:  // any encoding but a signalling NaN (see x87_kernel.h)
      return std::bit_cast<double>(std::isnan(std::bit_cast<double>(bits)) ? bits | 0x0008000000000000u : bits);
    case 5:
    case 6:
    case 7:
      if (!earlier.empty()) {
        const double value = earlier[bits % earlier.size()];
        return (bits >> 32) % 4 == 0 ? -value : value;
      }
      [[fallthrough]];
    case 8:
    case 9:
      return static_cast<double>(static_cast<int>(bits % 21) - 10);
    default:
      return static_cast<double>(static_cast<std::int64_t>(bits % 2001) - 1000) / 100.0;
  }
}

TEST(X87Kernel, AgreesOnRandomHistories) {
  // 50,000 histories of 20 cases: 10^6 runs, about 8 * 10^6 steps.
  int histories = 50000;
  if (const char* count = std::getenv("X87_KERNEL_HISTORIES")) {
    histories = std::atoi(count);
  }
  std::mt19937_64 generator(8711);
  std::vector<double> earlier;
  for (int history = 0; history < histories; ++history) {
    KernelPair pair;
    for (int caseIndex = 0; caseIndex < 20; ++caseIndex) {
      CaseRecord record;
      record.n = static_cast<std::int32_t>(generator() % 24) - 2;
      earlier.clear();
      for (double* field : {&record.a, &record.b, &record.c, &record.d, &record.x0, &record.y0, &record.z0,
                            &record.u0, &record.x1, &record.y1, &record.z1, &record.u1}) {
        *field = randomValue(generator, earlier);
        earlier.push_back(*field);
      }
      const std::string problems = pair.run(record);
      ASSERT_EQ("", problems) << "history " << history << ", case " << caseIndex << ": " << describe(record);
    }
  }
}

}  // namespace

#endif
