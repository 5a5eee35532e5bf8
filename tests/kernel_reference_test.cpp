// The kernel against a second, independent transcription of the recurrence,
// written directly in x87 long double (only where long double is that format).
// Random cases, special values included, run through both on long histories.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "kernel/recurrence_kernel.h"
#include "random_cases.h"
#include "test_support.h"

#if RECURRENCE_HAS_X87_EXTENDED

namespace {

using L = long double;

// Stores a long double into a binary64 variable.
double st(L v) { return static_cast<double>(v); }

double pmax(double p, double q) { return p > q ? p : q; }
double pmin(double p, double q) { return p >= q ? q : p; }

struct ReferenceKernel {
  double sums[6] = {0, 0, 0, 0, 0, 0};  // sqX, sqY, sqZ, x+u, |x-u|, y+u

  void feed(double x, double y, double z, double u) {
    sums[0] = st(sums[0] + static_cast<L>(x) * x);
    sums[1] = st(sums[1] + static_cast<L>(y) * y);
    sums[2] = st(sums[2] + static_cast<L>(z) * z);
    double v = st(static_cast<L>(x) + u);
    sums[3] = st(sums[3] + static_cast<L>(v));
    v = st(static_cast<L>(x) - u);
    sums[4] = st(sums[4] + static_cast<L>(std::fabs(v)));
    v = st(static_cast<L>(y) + u);
    sums[5] = st(sums[5] + static_cast<L>(v));
  }

  kernel::KernelResult run(const kernel::CaseRecord& c) {
    double x[3] = {c.x0, c.x1, c.x1}, y[3] = {c.y0, c.y1, c.y1}, z[3] = {c.z0, c.z1, c.z1},
           u[3] = {c.u0, c.u1, c.u1};
    const L a = c.a, b = c.b, cc = c.c, d = c.d;
    feed(x[0], y[0], z[0], u[0]);
    if (c.n < 2) {
      return {x[0], y[0], z[0], u[0]};
    }
    for (std::int64_t k = 2; k < c.n; ++k) {
      feed(x[1], y[1], z[1], u[1]);
      x[2] = 0.0;
      x[2] = st(x[2] + (((L(y[0]) + x[0]) + x[1]) * a + b * y[1]));
      x[2] = z[1] >= u[1] ? st(x[2] + cc * z[1]) : st(x[2] + d * u[1]);
      x[2] = x[0] > y[0] ? st(x[2] + L(pmax(pmax(x[1], z[1]), u[1])) * a)
                         : st(x[2] + L(pmin(pmin(x[0], z[0]), u[1])) * d);
      double dv = st((L(sums[0]) + 1) + std::fabs(pmin(pmin(y[1], z[1]), pmin(u[1], y[0]))));
      x[2] = st(L(x[2]) / dv);

      y[2] = 0.0;
      y[2] = st(y[2] + (((L(y[0]) + y[1]) + x[2]) * b - b * x[2]));
      y[2] = x[1] >= u[1] ? st(y[2] + cc * z[1]) : st(y[2] + d * u[0]);
      y[2] = u[0] > y[0] ? st(y[2] + L(pmin(pmin(x[1], z[1]), u[1])) * a)
                         : st(y[2] + L(pmax(pmax(x[1], z[1]), u[1])) * cc);
      double s = st(L(pmax(pmax(x[2], z[1]), pmax(u[1], z[0]))) + pmin(pmin(x[1], z[1]), pmin(u[1], y[0])));
      dv = st((L(sums[1]) + 1) + std::fabs(s));
      y[2] = st(L(y[2]) / dv);

      z[2] = 0.0;
      z[2] = st(z[2] + ((L(z[0]) + y[2]) * cc - b * z[1]));
      double m = pmax(x[1], u[1]);
      if (c.a > c.b) {
        z[2] = st(z[2] + cc * u[0]);
      } else if (c.b > m && m > c.a) {
        z[2] = st(z[2] + L(sums[3]));
      } else if (m >= c.a) {
        z[2] = st(z[2] + L(0.0));
      } else {
        z[2] = st(z[2] + L(sums[4]));
      }
      z[2] = u[0] >= y[0] ? st(z[2] + cc * z[1]) : st(z[2] + a * x[1]);
      s = st(L(pmax(pmax(x[2], z[1]), pmax(u[1], z[0]))) + pmin(pmin(x[1], y[2]), pmin(u[1], y[0])));
      dv = st((L(sums[2]) + 1) + std::fabs(s));
      z[2] = st(L(z[2]) / dv);

      u[2] = 0.0;
      u[2] = st(u[2] + L(std::fabs(st(d * u[1] + (a * b) * x[1]))));
      m = pmax(x[2], u[2]);
      if (!((b + u[0]) > u[1])) {
        z[2] = st(z[2] + ((d * u[0]) + a));
      }
      if ((b + u[0]) > m && m > u[1]) {
        z[2] = st(z[2] + L(sums[5]));
      } else if (m > u[1]) {
        z[2] = st(z[2] + L(sums[4]));
      } else {
        z[2] = st(z[2] + L(0.0));
      }
      u[2] = u[0] >= y[0] ? st(u[2] + cc * z[1]) : st(u[2] + a * x[1]);
      dv = st((L(sums[2]) + 1) + ((a + b) + cc));
      u[2] = st(L(u[2]) / dv);

      for (double* seq : {x, y, z, u}) {
        seq[0] = seq[1];
        seq[1] = seq[2];
      }
    }
    return {x[2], y[2], z[2], u[2]};
  }
};

TEST(KernelReference, AgreesBitForBitOnRandomHistories) {
  std::mt19937_64 generator(4242);
  int histories = 10000;
  if (const char* count = std::getenv("KERNEL_REFERENCE_HISTORIES")) {
    histories = std::atoi(count);
  }
  for (int history = 0; history < histories; ++history) {
    kernel::RecurrenceKernel kernel;
    ReferenceKernel reference;
    for (int caseIndex = 0; caseIndex < 20; ++caseIndex) {
      const kernel::CaseRecord record = testing_support::randomRecord(generator);
      const kernel::KernelResult actual = kernel.run(record);
      const kernel::KernelResult expected = reference.run(record);
      ASSERT_EQ(testing_support::bitsOf(expected.x), testing_support::bitsOf(actual.x)) << history << "/" << caseIndex;
      ASSERT_EQ(testing_support::bitsOf(expected.y), testing_support::bitsOf(actual.y)) << history << "/" << caseIndex;
      ASSERT_EQ(testing_support::bitsOf(expected.z), testing_support::bitsOf(actual.z)) << history << "/" << caseIndex;
      ASSERT_EQ(testing_support::bitsOf(expected.u), testing_support::bitsOf(actual.u)) << history << "/" << caseIndex;
    }
  }
}

}  // namespace

#endif
