#pragma once
// The recurrence written out once more, by hand, in plain long double: the
// same statements in the same order and the same stores to binary64, sharing
// no code with kernel/. The reference test holds the kernel to it bit for
// bit; the benchmarks time it as the floor of the kernel step. Needs long
// double to be the x87 format; elsewhere it computes something else.
// Given a trace, it records its values at the kernel's trace points
// (kernel::TracePoint, kernel/step_statements.h), one row a step.

#include <cmath>
#include <cstdint>

#include "kernel/recurrence_kernel.h"
#include "kernel/step_trace.h"

namespace reference {

using Sums = kernel::AccumulatorBank;

namespace detail {

using L = long double;

// Storing to a binary64 variable is the one rounding besides the operations.
inline double st(L v) { return static_cast<double>(v); }

// Ties and NaNs resolved as the kernel's selection rules resolve them.
inline double hi(double p, double q) { return p > q ? p : q; }
inline double lo(double p, double q) { return p >= q ? q : p; }

inline void feed(Sums& s, double x, double y, double z, double u) {
  s.sumSqX = st(L(s.sumSqX) + L(x) * L(x));
  s.sumSqY = st(L(s.sumSqY) + L(y) * L(y));
  s.sumSqZ = st(L(s.sumSqZ) + L(z) * L(z));
  const double p = st(L(x) + L(u));
  s.sumXPlusU = st(L(s.sumXPlusU) + L(p));
  const double q = st(L(x) - L(u));
  s.sumAbsXMinusU = st(L(s.sumAbsXMinusU) + L(std::fabs(q)));
  const double r = st(L(y) + L(u));
  s.sumYPlusU = st(L(s.sumYPlusU) + L(r));
}

struct NoWatch {
  void operator()(double, double, double, double, const Sums&) const {}
};

}  // namespace detail

// One case, as RecurrenceKernel::run does it, on the sums of the cases before
// it; watch sees the terms of every step and the sums after it (the
// benchmarks use it to check the range).
template <class Watch = detail::NoWatch>
kernel::KernelResult runCase(Sums& s, const kernel::CaseRecord& c, Watch watch = {},
                             kernel::CaseTrace* trace = nullptr) {
  using detail::feed;
  using detail::hi;
  using detail::L;
  using detail::lo;
  using detail::st;

  double x0 = c.x0, y0 = c.y0, z0 = c.z0, u0 = c.u0;
  double x1 = c.x1, y1 = c.y1, z1 = c.z1, u1 = c.u1;
  feed(s, x0, y0, z0, u0);
  if (c.n <= 1) {
    return {x0, y0, z0, u0};
  }
  const L a = c.a, b = c.b, cc = c.c, d = c.d;
  for (std::int32_t k = 2; k < c.n; ++k) {
    double* const points = trace != nullptr ? trace->emplace_back().data() : nullptr;
    using P = kernel::TracePoint;
    const auto at = [points](P point, double value) {
      if (points != nullptr) {
        points[static_cast<int>(point)] = value;
      }
    };
    feed(s, x1, y1, z1, u1);
    at(P::F_sumSqX, s.sumSqX), at(P::F_sumSqY, s.sumSqY), at(P::F_sumSqZ, s.sumSqZ), at(P::F_sumXPlusU, s.sumXPlusU),
        at(P::F_sumAbsXMinusU, s.sumAbsXMinusU), at(P::F_sumYPlusU, s.sumYPlusU);

    double x2 = 0.0;
    x2 = st(L(x2) + (((L(y0) + L(x0)) + L(x1)) * a + b * L(y1)));
    at(P::X1_x2, x2);
    x2 = z1 >= u1 ? st(L(x2) + cc * L(z1)) : st(L(x2) + d * L(u1));
    at(P::X2_x2, x2);
    x2 = x0 > y0 ? st(L(x2) + L(hi(hi(x1, z1), u1)) * a) : st(L(x2) + L(lo(lo(x0, z0), u1)) * d);
    at(P::X3_x2, x2);
    double dv = st((L(s.sumSqX) + 1.0L) + L(std::fabs(lo(lo(y1, z1), lo(u1, y0)))));
    at(P::X4_divisorX, dv);
    x2 = st(L(x2) / L(dv));
    at(P::X5_x2, x2);

    double y2 = 0.0;
    y2 = st(L(y2) + (((L(y0) + L(y1)) + L(x2)) * b - b * L(x2)));
    at(P::Y1_y2, y2);
    y2 = x1 >= u1 ? st(L(y2) + cc * L(z1)) : st(L(y2) + d * L(u0));
    at(P::Y2_y2, y2);
    y2 = u0 > y0 ? st(L(y2) + L(lo(lo(x1, z1), u1)) * a) : st(L(y2) + L(hi(hi(x1, z1), u1)) * cc);
    at(P::Y3_y2, y2);
    double sel = st(L(hi(hi(x2, z1), hi(u1, z0))) + L(lo(lo(x1, z1), lo(u1, y0))));
    at(P::Y4_selectedY, sel);
    dv = st((L(s.sumSqY) + 1.0L) + L(std::fabs(sel)));
    at(P::Y4_divisorY, dv);
    y2 = st(L(y2) / L(dv));
    at(P::Y5_y2, y2);

    double z2 = 0.0;
    z2 = st(L(z2) + ((L(z0) + L(y2)) * cc - b * L(z1)));
    at(P::Z1_z2, z2);
    double m = hi(x1, u1);
    if (c.a > c.b) {
      z2 = st(L(z2) + cc * L(u0));
    } else if (c.b > m && m > c.a) {
      z2 = st(L(z2) + L(s.sumXPlusU));
    } else if (m >= c.a) {
      z2 = st(L(z2) + 0.0L);
    } else {
      z2 = st(L(z2) + L(s.sumAbsXMinusU));
    }
    at(P::Z2_z2, z2);
    z2 = u0 >= y0 ? st(L(z2) + cc * L(z1)) : st(L(z2) + a * L(x1));
    at(P::Z3_z2, z2);
    sel = st(L(hi(hi(x2, z1), hi(u1, z0))) + L(lo(lo(x1, y2), lo(u1, y0))));
    at(P::Z4_selectedZ, sel);
    dv = st((L(s.sumSqZ) + 1.0L) + L(std::fabs(sel)));
    at(P::Z4_divisorZ, dv);
    z2 = st(L(z2) / L(dv));
    at(P::Z5_z2, z2);

    double u2 = 0.0;
    u2 = st(L(u2) + L(std::fabs(st(d * L(u1) + (a * b) * L(x1)))));
    at(P::U1_firstU, u2);
    m = hi(x2, u2);
    at(P::U2_m, m);
    const L bu0 = b + L(u0);
    if (!(bu0 > L(u1))) {
      z2 = st(L(z2) + (d * L(u0) + a));
    }
    at(P::U3_z2, z2);
    if (bu0 > L(m) && m > u1) {
      z2 = st(L(z2) + L(s.sumYPlusU));
    } else if (m > u1) {
      z2 = st(L(z2) + L(s.sumAbsXMinusU));
    } else {
      z2 = st(L(z2) + 0.0L);
    }
    at(P::U4_z2, z2);
    u2 = u0 >= y0 ? st(L(u2) + cc * L(z1)) : st(L(u2) + a * L(x1));
    at(P::U5_u2, u2);
    dv = st((L(s.sumSqZ) + 1.0L) + ((a + b) + cc));
    at(P::U6_divisorU, dv);
    u2 = st(L(u2) / L(dv));
    at(P::U7_u2, u2);

    watch(x2, y2, z2, u2, s);
    x0 = x1, x1 = x2;
    y0 = y1, y1 = y2;
    z0 = z1, z1 = z2;
    u0 = u1, u1 = u2;
  }
  return {x1, y1, z1, u1};
}

}  // namespace reference
