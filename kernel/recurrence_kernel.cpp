#include "kernel/recurrence_kernel.h"

#include <cmath>
#include <type_traits>

#include "kernel/extended.h"
#include "kernel/selection.h"
#include "kernel/x87_kernel.h"

namespace kernel {
namespace {

// A binary64 variable of the kernel as it is kept between statements: as a
// double where widening is free, widened once otherwise (every statement
// reads it widened). Either way it holds a binary64 value; store() rounds an
// extended result to it and E(v) reads it.
template <typename E>
using Stored = std::conditional_t<ExtendedTraits<E>::widensForFree, double, E>;

template <typename E>
Stored<E> store(E v) {
  if constexpr (std::is_same_v<Stored<E>, double>) {
    return v.toBinary64();
  } else {
    return v.roundedToBinary64();
  }
}

// store(p + q) and store(p / q), in one operation where the type has one.
template <typename E>
[[gnu::always_inline]] inline Stored<E> storeSum(E p, E q) {
  if constexpr (std::is_same_v<Stored<E>, double>) {
    return (p + q).toBinary64();
  } else {
    return addRoundedToBinary64(p, q);
  }
}
template <typename E>
[[gnu::always_inline]] inline Stored<E> storeQuotient(E p, E q) {
  if constexpr (std::is_same_v<Stored<E>, double>) {
    return (p / q).toBinary64();
  } else {
    return divideRoundedToBinary64(p, q);
  }
}

// t += e: the stored t is read exactly, the sum is evaluated in extended and
// rounded once on storing. Adding to a fresh +0.0 turns -0.0 into +0.0.
template <typename E>
[[gnu::always_inline]] inline void addTo(Stored<E>& t, E e) {
  t = storeSum(E(t), e);
}

template <typename E>
struct Window {
  double x0, y0, z0, u0;  // two places back
  double x1, y1, z1, u1;  // previous terms
  double x2, y2, z2, u2;  // new terms
  // The terms of the two places back and of the previous ones as read by the
  // statements, which read them many times.
  Stored<E> heldX0, heldY0, heldZ0, heldU0;
  Stored<E> heldX1, heldY1, heldZ1, heldU1;
};

// The coefficients of a case in extended, with the two combinations that do
// not change from step to step.
template <typename E>
struct Coefficients {
  E a, b, c, d, ab, abc;
  explicit Coefficients(const CaseRecord& r) : a(r.a), b(r.b), c(r.c), d(r.d), ab(a * b), abc((a + b) + c) {}
};

// Sums: the bank itself, or its sums held widened during the run.
template <typename E, typename Sums>
inline void step(Window<E>& w, const CaseRecord& r, const Coefficients<E>& co, Sums& bank) {
  using Stored = kernel::Stored<E>;
  const E a = co.a, b = co.b, c = co.c, d = co.d;
  const Stored zero(0.0);
  const E one(1.0);
  const E x0(w.heldX0), y0(w.heldY0), z0(w.heldZ0), u0(w.heldU0);
  const E x1(w.heldX1), y1(w.heldY1), z1(w.heldZ1), u1(w.heldU1);
  // Products that several statements share are formed once; each is the
  // same rounded value wherever it is used.
  const E cz1 = c * z1;
  const E du1 = d * u1;
  const bool uAtLeastY = w.u0 >= w.y0;
  const E zAndUTerm = uAtLeastY ? cz1 : a * x1;

  bank.feedWidenedTerms(x1, y1, z1, u1);

  Stored x2 = zero;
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
  Stored divisor = storeSum(E(bank.sumSqX) + one, E(min4(w.y1, w.z1, w.u1, w.y0)).abs());
  x2 = storeQuotient(E(x2), E(divisor));
  w.x2 = E(x2).toBinary64();

  // Not simplified: both products are rounded before the subtraction.
  Stored y2 = zero;
  const E wideX2(x2);
  addTo(y2, ((y0 + y1) + wideX2) * b - b * wideX2);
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
  Stored selected = storeSum(E(max4(w.x2, w.z1, w.u1, w.z0)), E(min4(w.x1, w.z1, w.u1, w.y0)));
  divisor = storeSum(E(bank.sumSqY) + one, E(selected).abs());
  y2 = storeQuotient(E(y2), E(divisor));
  w.y2 = E(y2).toBinary64();

  Stored z2 = zero;
  addTo(z2, (z0 + E(y2)) * c - b * z1);
  double m = max2(w.x1, w.u1);
  if (r.a > r.b) {
    addTo(z2, c * u0);
  } else if (r.b > m && m > r.a) {
    addTo(z2, E(bank.sumXPlusU));
  } else if (m >= r.a) {
    addTo(z2, E(zero));
  } else {
    addTo(z2, E(bank.sumAbsXMinusU));
  }
  addTo(z2, zAndUTerm);
  selected = storeSum(E(max4(w.x2, w.z1, w.u1, w.z0)), E(min4(w.x1, w.y2, w.u1, w.y0)));
  divisor = storeSum(E(bank.sumSqZ) + one, E(selected).abs());
  z2 = storeQuotient(E(z2), E(divisor));

  Stored u2 = zero;
  addTo(u2, addRoundedToBinary64(du1, co.ab * x1).abs());
  m = max2(w.x2, E(u2).toBinary64());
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
    addTo(z2, E(zero));
  }
  w.z2 = E(z2).toBinary64();
  addTo(u2, zAndUTerm);
  // The divisor of u reads sumSqZ, the same sum as the divisor of z.
  divisor = storeSum(E(bank.sumSqZ) + one, co.abc);
  u2 = storeQuotient(E(u2), E(divisor));
  w.u2 = E(u2).toBinary64();

  w.x0 = w.x1;
  w.x1 = w.x2;
  w.y0 = w.y1;
  w.y1 = w.y2;
  w.z0 = w.z1;
  w.z1 = w.z2;
  w.u0 = w.u1;
  w.u1 = w.u2;
  w.heldX0 = w.heldX1;
  w.heldX1 = x2;
  w.heldY0 = w.heldY1;
  w.heldY1 = y2;
  w.heldZ0 = w.heldZ1;
  w.heldZ1 = z2;
  w.heldU0 = w.heldU1;
  w.heldU1 = u2;
}

}  // namespace

template <typename E>
KernelResult runCasePortable(AccumulatorBank& bank, const CaseRecord& record) {
  ExtendedTraits<E>::prepare();
  Window<E> w{record.x0,           record.y0,           record.z0,           record.u0,           record.x1,
              record.y1,           record.z1,           record.u1,           record.x1,           record.y1,
              record.z1,           record.u1,           store(E(record.x0)), store(E(record.y0)), store(E(record.z0)),
              store(E(record.u0)), store(E(record.x1)), store(E(record.y1)), store(E(record.z1)), store(E(record.u1))};
  bank.feedWidenedTerms(E(w.x0), E(w.y0), E(w.z0), E(w.u0));

  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  const Coefficients<E> coefficients(record);
  if constexpr (ExtendedTraits<E>::widensForFree) {
    for (std::int32_t k = 2; k < record.n; ++k) {
      step(w, record, coefficients, bank);
    }
  } else {
    // Widening costs instructions here: the run holds the sums widened.
    WidenedSums<E> sums(bank);
    for (std::int32_t k = 2; k < record.n; ++k) {
      step(w, record, coefficients, sums);
    }
    sums.writeTo(bank);
  }
  return KernelResult{w.x2, w.y2, w.z2, w.u2};
}

template KernelResult runCasePortable<SoftExtended>(AccumulatorBank&, const CaseRecord&);
#if RECURRENCE_HAS_X87_EXTENDED
template KernelResult runCasePortable<HardwareExtended>(AccumulatorBank&, const CaseRecord&);
#endif

template <typename E>
KernelResult BasicRecurrenceKernel<E>::run(const CaseRecord& record) {
#if RECURRENCE_HAS_X87_EXTENDED
  if constexpr (std::is_same_v<E, HardwareExtended>) {
    return runCaseOnX87(bank_, record);
  } else
#endif
  {
    return runCasePortable<E>(bank_, record);
  }
}

template class BasicRecurrenceKernel<SoftExtended>;
#if RECURRENCE_HAS_X87_EXTENDED
template class BasicRecurrenceKernel<HardwareExtended>;
#endif

}  // namespace kernel
