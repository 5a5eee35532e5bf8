#pragma once
// Random kernel inputs for the differential tests: mostly small values with
// few digits (where ties, cancellation and the branches matter), and now and
// then a special value or one near the limits of the binary64 range, whose
// squares and products cross into subnormals or overflow.

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

#include "kernel/recurrence_kernel.h"

namespace testing_support {

inline double randomValue(std::mt19937_64& generator) {
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::min(),
                             1e154,
                             -1e-160};
  switch (generator() % 16) {
    case 0:
      return specials[generator() % std::size(specials)];
    case 1: {
      // No case file holds a NaN and operations make only quiet ones: a
      // signalling NaN would test how the compiler folds conversions.
      const double bits = std::bit_cast<double>(generator());
      return std::isnan(bits) ? std::bit_cast<double>(std::bit_cast<std::uint64_t>(bits) | (std::uint64_t{1} << 51))
                              : bits;
    }
    case 2:
    case 3:
      return static_cast<double>(static_cast<int>(generator() % 21) - 10);
    case 4: {
      // Near a limit: 2^±(500..540) squares across the overflow or subnormal
      // limit; 2^±(1000..1023) is there already.
      const int exponent = static_cast<int>(generator() % 2 ? 500 + generator() % 41 : 1000 + generator() % 24);
      const double mantissa = 1.0 + static_cast<double>(generator() % 1024) / 1024.0;
      const double value = std::ldexp(mantissa, generator() % 2 ? exponent : -exponent);
      return generator() % 2 ? value : -value;
    }
    default:
      return static_cast<double>(static_cast<std::int64_t>(generator() % 2001) - 1000) / 100.0;
  }
}

// A record of random fields with a step count in -2 .. maxSteps.
inline kernel::CaseRecord randomRecord(std::mt19937_64& generator, std::int32_t maxSteps = 37) {
  kernel::CaseRecord record;
  record.n = static_cast<std::int32_t>(generator() % static_cast<std::uint64_t>(maxSteps + 3)) - 2;
  for (double* field : {&record.a, &record.b, &record.c, &record.d, &record.x0, &record.y0, &record.z0, &record.u0,
                        &record.x1, &record.y1, &record.z1, &record.u1}) {
    *field = randomValue(generator);
  }
  return record;
}

}  // namespace testing_support
