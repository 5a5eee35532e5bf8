#pragma once
// Random kernel inputs for the differential tests: mostly short decimals,
// where branches, cancellation and ties matter; else values from the edges
// of binary64 (whose squares and products cross into subnormals or
// overflow), NaNs of every kind, and now and then a value the record already
// holds, for ties between the terms. Never a signalling NaN: no case file
// holds one and operations make only quiet ones, while a signalling NaN would
// test how the compiler folds conversions.

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "kernel/recurrence_kernel.h"

namespace testing_support {

inline double randomValue(std::mt19937_64& generator, const std::vector<double>& earlier = {}) {
  constexpr double specials[] = {0.0,
                                 -0.0,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::max(),
                                 -std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::min(),
                                 -std::numeric_limits<double>::min(),
                                 std::numeric_limits<double>::denorm_min(),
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
    case 4:  // any encoding but a signalling NaN
      return std::bit_cast<double>(std::isnan(std::bit_cast<double>(bits)) ? bits | 0x0008000000000000u : bits);
    case 5: {
      // Near a limit: 2^±(500..540) squares across the overflow or the
      // subnormal limit; 2^±(1000..1023) is there already.
      const int exponent = static_cast<int>(bits % 2 ? 500 + (bits >> 8) % 41 : 1000 + (bits >> 8) % 24);
      const double value =
          std::ldexp(1.0 + static_cast<double>((bits >> 16) % 1024) / 1024.0, (bits >> 1) % 2 ? exponent : -exponent);
      return (bits >> 2) % 2 ? value : -value;
    }
    case 6:
    case 7:
    case 8:
      if (!earlier.empty()) {
        const double value = earlier[bits % earlier.size()];
        return (bits >> 32) % 4 == 0 ? -value : value;
      }
      [[fallthrough]];
    case 9:
    case 10:
      return static_cast<double>(static_cast<int>(bits % 21) - 10);
    default:
      return static_cast<double>(static_cast<std::int64_t>(bits % 2001) - 1000) / 100.0;
  }
}

// A record of random fields with a step count in -2 .. maxSteps.
inline kernel::CaseRecord randomRecord(std::mt19937_64& generator, std::int32_t maxSteps = 37) {
  kernel::CaseRecord record;
  record.n = static_cast<std::int32_t>(generator() % static_cast<std::uint64_t>(maxSteps + 3)) - 2;
  std::vector<double> earlier;
  for (double* field : {&record.a, &record.b, &record.c, &record.d, &record.x0, &record.y0, &record.z0, &record.u0,
                        &record.x1, &record.y1, &record.z1, &record.u1}) {
    *field = randomValue(generator, earlier);
    earlier.push_back(*field);
  }
  return record;
}

}  // namespace testing_support
