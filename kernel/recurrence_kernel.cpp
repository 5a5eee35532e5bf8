#include "kernel/recurrence_kernel.h"

#include <cmath>

#include "kernel/extended.h"
#include "kernel/selection.h"

namespace kernel {
namespace {

using E = Extended;

// t += e on a binary64 variable held widened: the stored t is read exactly,
// the sum is evaluated in extended and rounded once on storing. Adding to a
// fresh +0.0 turns -0.0 into +0.0.
inline void addTo(E& t, E e) { t = (t + e).roundedToBinary64(); }

struct Window {
  double x0, y0, z0, u0;  // two places back
  double x1, y1, z1, u1;  // previous terms
  double x2, y2, z2, u2;  // new terms
  // The terms of the two places back and of the previous ones, widened: the
  // statements read them many times, and a new term is widened as it is made.
  E wideX0, wideY0, wideZ0, wideU0;
  E wideX1, wideY1, wideZ1, wideU1;
};

// The coefficients of a case in extended, with the two combinations that do
// not change from step to step.
struct Coefficients {
  E a, b, c, d, ab, abc;
  explicit Coefficients(const CaseRecord& r) : a(r.a), b(r.b), c(r.c), d(r.d), ab(a * b), abc((a + b) + c) {}
};

inline void step(Window& w, const CaseRecord& r, const Coefficients& co, AccumulatorBank& bank) {
  const E a = co.a, b = co.b, c = co.c, d = co.d;
  const E zero(0.0);
  const E one(1.0);
  const E x0 = w.wideX0, y0 = w.wideY0, z0 = w.wideZ0, u0 = w.wideU0;
  const E x1 = w.wideX1, y1 = w.wideY1, z1 = w.wideZ1, u1 = w.wideU1;
  // Products that several statements share are formed once; each is the
  // same rounded value wherever it is used.
  const E cz1 = c * z1;
  const E du1 = d * u1;
  const bool uAtLeastY = w.u0 >= w.y0;
  const E zAndUTerm = uAtLeastY ? cz1 : a * x1;

  bank.feedWidenedTerms(x1, y1, z1, u1);

  E x2 = zero;
  addTo(x2, ((y0 + x0) + x1) * a + b * y1);
  if (w.z1 >= w.u1) {
    addTo(x2, cz1);
  } else {
    addTo(x2, du1);
  }
  if (w.x0 > w.y0) {
    addTo(x2, E(max3(w.x1, w.z1, w.u1)) * a);
  } else {
    addTo(x2, E(min3(w.x0, w.z0, w.u1)) * d);
  }
  // The running sum plus one stays in extended; the divisor is rounded once.
  E divisor = ((E(bank.sumSqX) + one) + E(min4(w.y1, w.z1, w.u1, w.y0)).abs()).roundedToBinary64();
  x2 = (x2 / divisor).roundedToBinary64();
  w.x2 = x2.toBinary64();

  // Not simplified: both products are rounded before the subtraction.
  E y2 = zero;
  addTo(y2, ((y0 + y1) + x2) * b - b * x2);
  if (w.x1 >= w.u1) {
    addTo(y2, cz1);
  } else {
    addTo(y2, d * u0);
  }
  if (w.u0 > w.y0) {
    addTo(y2, E(min3(w.x1, w.z1, w.u1)) * a);
  } else {
    addTo(y2, E(max3(w.x1, w.z1, w.u1)) * c);
  }
  // abs() takes a binary64 argument, so the sum of the selections is stored first.
  E selected = (E(max4(w.x2, w.z1, w.u1, w.z0)) + E(min4(w.x1, w.z1, w.u1, w.y0))).roundedToBinary64();
  divisor = ((E(bank.sumSqY) + one) + selected.abs()).roundedToBinary64();
  y2 = (y2 / divisor).roundedToBinary64();
  w.y2 = y2.toBinary64();

  E z2 = zero;
  addTo(z2, (z0 + y2) * c - b * z1);
  double m = max2(w.x1, w.u1);
  if (r.a > r.b) {
    addTo(z2, c * u0);
  } else if (r.b > m && m > r.a) {
    addTo(z2, E(bank.sumXPlusU));
  } else if (m >= r.a) {
    addTo(z2, zero);
  } else {
    addTo(z2, E(bank.sumAbsXMinusU));
  }
  addTo(z2, zAndUTerm);
  selected = (E(max4(w.x2, w.z1, w.u1, w.z0)) + E(min4(w.x1, w.y2, w.u1, w.y0))).roundedToBinary64();
  divisor = ((E(bank.sumSqZ) + one) + selected.abs()).roundedToBinary64();
  z2 = (z2 / divisor).roundedToBinary64();

  E u2 = zero;
  addTo(u2, (du1 + co.ab * x1).roundedToBinary64().abs());
  m = max2(w.x2, u2.toBinary64());
  // b + u0 is compared in extended, without rounding it to binary64.
  const E bPlusU0 = b + u0;
  // These two statements add to z, after z was divided: u receives nothing.
  if (!(bPlusU0 > u1)) {
    addTo(z2, (d * u0) + a);
  }
  if (bPlusU0 > E(m) && m > w.u1) {
    addTo(z2, E(bank.sumYPlusU));
  } else if (m > w.u1) {
    addTo(z2, E(bank.sumAbsXMinusU));
  } else {
    addTo(z2, zero);
  }
  w.z2 = z2.toBinary64();
  addTo(u2, zAndUTerm);
  // The divisor of u reads sumSqZ, the same sum as the divisor of z.
  divisor = ((E(bank.sumSqZ) + one) + co.abc).roundedToBinary64();
  u2 = (u2 / divisor).roundedToBinary64();
  w.u2 = u2.toBinary64();

  w.x0 = w.x1; w.x1 = w.x2;
  w.y0 = w.y1; w.y1 = w.y2;
  w.z0 = w.z1; w.z1 = w.z2;
  w.u0 = w.u1; w.u1 = w.u2;
  w.wideX0 = x1; w.wideX1 = x2;
  w.wideY0 = y1; w.wideY1 = y2;
  w.wideZ0 = z1; w.wideZ1 = z2;
  w.wideU0 = u1; w.wideU1 = u2;
}

}  // namespace

KernelResult RecurrenceKernel::run(const CaseRecord& record) {
  prepareExtendedArithmetic();
  Window w{record.x0, record.y0, record.z0, record.u0,
           record.x1, record.y1, record.z1, record.u1,
           record.x1, record.y1, record.z1, record.u1,
           E(record.x0), E(record.y0), E(record.z0), E(record.u0),
           E(record.x1), E(record.y1), E(record.z1), E(record.u1)};
  bank_.feedTerms(w.x0, w.y0, w.z0, w.u0);

  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  const Coefficients coefficients(record);
  for (std::int32_t k = 2; k < record.n; ++k) {
    step(w, record, coefficients, bank_);
  }
  return KernelResult{w.x2, w.y2, w.z2, w.u2};
}

}  // namespace kernel
