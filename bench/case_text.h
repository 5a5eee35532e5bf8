#pragma once
// Case files for the benchmarks, generated rather than committed. The reals
// mix the notations a case file holds (integers, short decimals, all 17
// significant digits, exponents), so the reader is timed on varied text.
// The ranges keep every term and running sum normal: a, b, c, d positive
// keep the divisor of u away from zero, the start terms stay moderate.
// Terms of both signs (varied) do so over short cases only; positive terms
// from 1 (steady) over files of cases of up to some 10^4 steps each.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace bench {

struct CaseRanges {
  double coefficientLow, coefficientHigh, termLow, termHigh;
};
inline constexpr CaseRanges variedTerms{0.125, 4.0, -10.0, 10.0};
inline constexpr CaseRanges steadyTerms{1.0, 4.0, 1.0, 8.0};

class CaseTextGenerator {
 public:
  explicit CaseTextGenerator(std::uint64_t seed, CaseRanges ranges = variedTerms)
      : random_(seed),
        coefficient_(ranges.coefficientLow, ranges.coefficientHigh),
        term_(ranges.termLow, ranges.termHigh) {}

  // The whole file: the count, then count records of step count n.
  std::string file(std::int32_t count, std::int32_t n) {
    return file(count, [n] { return n; });
  }

  // count records whose step counts spread evenly in log(n) over 3..maxN.
  std::string mixedFile(std::int32_t count, std::int32_t maxN) {
    std::uniform_real_distribution<double> logN(std::log(3.0), std::log(maxN + 0.5));
    return file(count, [&] { return static_cast<std::int32_t>(std::exp(logN(random_))); });
  }

 private:
  template <typename StepCount>
  std::string file(std::int32_t count, StepCount stepCount) {
    std::string text = std::to_string(count) + "\n";
    text.reserve(static_cast<std::size_t>(count) * 160);
    for (std::int32_t i = 0; i < count; ++i) {
      text += std::to_string(stepCount());
      for (int field = 0; field < 12; ++field) {
        text += field % 4 == 0 && field > 0 ? '\n' : ' ';
        text += real(field < 4 ? coefficient_(random_) : term_(random_));
      }
      text += '\n';
    }
    return text;
  }

  std::string real(double value) {
    char text[40];
    switch (random_() % 4) {
      case 0:
        std::snprintf(text, sizeof text, "%.0f", value);
        break;
      case 1:
        std::snprintf(text, sizeof text, "%.3f", value);
        break;
      case 2:
        std::snprintf(text, sizeof text, "%.17g", value);
        break;
      default:
        std::snprintf(text, sizeof text, "%.6e", value);
        break;
    }
    return text;
  }

  std::mt19937_64 random_;
  std::uniform_real_distribution<double> coefficient_;
  std::uniform_real_distribution<double> term_;
};

// One case of n steps whose terms and sums stay normal for at least 10^8
// steps: z grows about linearly, u shrinks as its divisor grows.
inline std::string longCaseFile(std::int32_t n) { return "1\n" + std::to_string(n) + " 1 2 3 4\n1 2 3 4\n5 6 7 8\n"; }

}  // namespace bench
