#pragma once
// The step of step_statements.h in portable C++ over an arithmetic type E
// (extended.h): the list's stack machine run on E values, every operation of
// E rounded to extended as the x87 rounds it and every ending rounded to
// binary64 through E, so that over any E that keeps the contract of
// hardware_extended.h the step gives the x87's bits.
//
// portable::feedTerms adds the terms of one index to a bank's sums (statement
// F alone); portable::step performs one step on a window and rotates it.
// Sums is an AccumulatorBank, or a WidenedSums<E> where widening costs. With
// traced, step also writes the value of every trace point to trace.

#include <type_traits>

#include "arithmetic/extended.h"
#include "kernel/case_record.h"
#include "kernel/step_statements.h"

namespace kernel::portable {

using arithmetic::ExtendedTraits;

// A binary64 variable as the step keeps it: as a double where widening is
// free, widened once otherwise (every statement reads it widened).
template <typename E>
using Stored = std::conditional_t<ExtendedTraits<E>::widensForFree, double, E>;

// A binary64 term the statements compare and read many times: both ways.
template <typename E>
struct Term {
  double binary;
  Stored<E> held;
};

template <typename E>
[[gnu::always_inline]] inline Stored<E> store(E v) {
  if constexpr (std::is_same_v<Stored<E>, double>) {
    return v.toBinary64();
  } else {
    return v.roundedToBinary64();
  }
}
// A value that is a binary64 value already.
template <typename E>
[[gnu::always_inline]] inline Stored<E> storeExact(E v) {
  if constexpr (std::is_same_v<Stored<E>, double>) {
    return v.toBinary64();
  } else {
    return v;
  }
}
// store(p + q), store(p - q) and store(p / q), in one operation where E has one.
template <typename E>
[[gnu::always_inline]] inline Stored<E> storeSum(E p, E q) {
  if constexpr (std::is_same_v<Stored<E>, double>) {
    return (p + q).toBinary64();
  } else {
    return addRoundedToBinary64(p, q);
  }
}
template <typename E>
[[gnu::always_inline]] inline Stored<E> storeDifference(E p, E q) {
  if constexpr (std::is_same_v<Stored<E>, double>) {
    return (p - q).toBinary64();
  } else {
    return subtractRoundedToBinary64(p, q);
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

// The places read as E (wide) and as binary64 (binary), and written.
template <typename E>
[[gnu::always_inline]] inline E wide(double v) {
  return E(v);
}
template <typename E>
[[gnu::always_inline]] inline E wide(const E& v) {
  return v;
}
template <typename E>
[[gnu::always_inline]] inline E wide(const Term<E>& t) {
  return wide<E>(t.held);
}
template <typename E>
[[gnu::always_inline]] inline double binary(double v) {
  return v;
}
template <typename E>
[[gnu::always_inline]] inline double binary(const E& v) {
  return v.toBinary64();
}
template <typename E>
[[gnu::always_inline]] inline double binary(const Term<E>& t) {
  return t.binary;
}
template <typename E>
[[gnu::always_inline]] inline void put(double& place, double v) {
  place = v;
}
template <typename E>
[[gnu::always_inline]] inline void put(double& place, const E& v) {
  place = v.toBinary64();
}
template <typename E>
[[gnu::always_inline]] inline void put(E& place, const E& v) {
  place = v;
}

template <typename E>
Term<E> termOf(double v) {
  return {v, storeExact(E(v))};
}

// The window: the terms two places back and previous, and the new ones.
template <typename E>
struct Window {
  Term<E> x0, y0, z0, u0;
  Term<E> x1, y1, z1, u1;
  Stored<E> x2, y2, z2, u2;

  [[gnu::always_inline]] void rotate() {
    x0 = x1, y0 = y1, z0 = z1, u0 = u1;
    x1 = {binary<E>(x2), x2}, y1 = {binary<E>(y2), y2}, z1 = {binary<E>(z2), z2}, u1 = {binary<E>(u2), u2};
  }
};

// The coefficients of a case, with the two extended constants of the step.
template <typename E>
struct Constants {
  Term<E> a, b, c, d, zero;
  E ab, abc;
  explicit Constants(const CaseRecord& r)
      : a(termOf<E>(r.a)),
        b(termOf<E>(r.b)),
        c(termOf<E>(r.c)),
        d(termOf<E>(r.d)),
        zero(termOf<E>(0.0)),
        ab(E(r.a) * E(r.b)),
        abc((E(r.a) + E(r.b)) + E(r.c)) {}
};

// The outcome of a comparison, as the flags the branches test.
struct Comparison {
  bool above = false;
  bool atLeast = false;
};

// The machine a step runs on: the stack, the last comparison, the picks and
// the stored intermediates. The stack's depth is a plain local of the step
// (PORTABLE_MACHINE), not a member: so it is a constant at every operation
// from the start, every slot an indexed constant, and the compiler keeps the
// slots in registers (as a member, its loads were not folded in a function
// this long and the stack stayed in memory, at nearly twice the time a step).
template <typename E>
struct Machine {
  E stack[8];
  Comparison flags;
  double p0 = 0.0, p1 = 0.0, pm = 0.0, v0 = 0.0, v1 = 0.0;
  Stored<E> divX{}, divY{}, divZ{}, divU{}, selY{}, selZ{}, fedXPlusU{}, fedXMinusU{}, fedYPlusU{}, mixedU{}, firstU{};
};

template <typename T>
[[gnu::always_inline]] inline Comparison compared(const T& p, const T& q) {
  return {p > q, p >= q};
}

// clang-format off
#define PORTABLE_PLACE_A k.a
#define PORTABLE_PLACE_B k.b
#define PORTABLE_PLACE_C k.c
#define PORTABLE_PLACE_D k.d
#define PORTABLE_PLACE_ZERO k.zero
#define PORTABLE_PLACE_AB k.ab
#define PORTABLE_PLACE_ABC k.abc
#define PORTABLE_PLACE_SQX sums.sumSqX
#define PORTABLE_PLACE_SQY sums.sumSqY
#define PORTABLE_PLACE_SQZ sums.sumSqZ
#define PORTABLE_PLACE_XPU sums.sumXPlusU
#define PORTABLE_PLACE_AXU sums.sumAbsXMinusU
#define PORTABLE_PLACE_YPU sums.sumYPlusU
#define PORTABLE_PLACE_DIVX m.divX
#define PORTABLE_PLACE_DIVY m.divY
#define PORTABLE_PLACE_DIVZ m.divZ
#define PORTABLE_PLACE_DIVU m.divU
#define PORTABLE_PLACE_SELY m.selY
#define PORTABLE_PLACE_SELZ m.selZ
#define PORTABLE_PLACE_FXPU m.fedXPlusU
#define PORTABLE_PLACE_FXMU m.fedXMinusU
#define PORTABLE_PLACE_FYPU m.fedYPlusU
#define PORTABLE_PLACE_MIXU m.mixedU
#define PORTABLE_PLACE_U1ST m.firstU
#define PORTABLE_PLACE_X0 w.x0
#define PORTABLE_PLACE_Y0 w.y0
#define PORTABLE_PLACE_Z0 w.z0
#define PORTABLE_PLACE_U0 w.u0
#define PORTABLE_PLACE_X1 w.x1
#define PORTABLE_PLACE_Y1 w.y1
#define PORTABLE_PLACE_Z1 w.z1
#define PORTABLE_PLACE_U1 w.u1
#define PORTABLE_PLACE_X2 w.x2
#define PORTABLE_PLACE_Y2 w.y2
#define PORTABLE_PLACE_Z2 w.z2
#define PORTABLE_PLACE_U2 w.u2
#define PORTABLE_PLACE_P0 m.p0
#define PORTABLE_PLACE_P1 m.p1
#define PORTABLE_PLACE_PM m.pm
#define PORTABLE_PLACE_V0 m.v0
#define PORTABLE_PLACE_V1 m.v1
#define PORTABLE_P(P) PORTABLE_PLACE_##P

// The form: F(operation, operands...) as C++ on E.
#define PORTABLE_MACHINE Machine<E> m; int depth = 0;
#define PORTABLE_PUSH(v) m.stack[depth++] = (v)
#define PORTABLE_TOP m.stack[depth - 1]
#define PORTABLE_BELOW(k) m.stack[depth - 1 - (k)]
#define PORTABLE(op, ...) PORTABLE_##op(__VA_ARGS__)
#define PORTABLE_WIDE(P) wide<E>(PORTABLE_P(P))
#define PORTABLE_BINARY(P) binary<E>(PORTABLE_P(P))
#define PORTABLE_load(P) PORTABLE_PUSH(PORTABLE_WIDE(P));
#define PORTABLE_loadWide(P) PORTABLE_PUSH(PORTABLE_WIDE(P));
#define PORTABLE_loadOne() PORTABLE_PUSH(E(1.0));
#define PORTABLE_add(P) PORTABLE_TOP = PORTABLE_TOP + PORTABLE_WIDE(P);
#define PORTABLE_multiply(P) PORTABLE_TOP = PORTABLE_TOP * PORTABLE_WIDE(P);
#define PORTABLE_subtractFrom(P) PORTABLE_TOP = PORTABLE_WIDE(P) - PORTABLE_TOP;
#define PORTABLE_addBelow(k) PORTABLE_TOP = PORTABLE_TOP + PORTABLE_BELOW(k);
#define PORTABLE_multiplyByBelow(k) PORTABLE_TOP = PORTABLE_TOP * PORTABLE_BELOW(k);
#define PORTABLE_addPop() PORTABLE_BELOW(1) = PORTABLE_BELOW(1) + PORTABLE_TOP; --depth;
#define PORTABLE_abs() PORTABLE_TOP = PORTABLE_TOP.abs();
#define PORTABLE_drop() --depth;
#define PORTABLE_dropBelow() PORTABLE_BELOW(1) = PORTABLE_TOP; --depth;
#define PORTABLE_replaceBelow(k) PORTABLE_BELOW(k) = PORTABLE_TOP; --depth;
#define PORTABLE_KEEP(S, value) { const Stored<E> kept = value; PORTABLE_TOP = wide<E>(kept); put<E>(PORTABLE_P(S), kept); }
#define PORTABLE_addPopRoundKeep(S) { const E sum = PORTABLE_BELOW(1), term = PORTABLE_TOP; --depth; PORTABLE_KEEP(S, storeSum(sum, term)) }
#define PORTABLE_addRoundKeep(P, S) PORTABLE_KEEP(S, storeSum(PORTABLE_TOP, PORTABLE_WIDE(P)))
#define PORTABLE_addPopRoundDivisor(D) PORTABLE_addPopRoundKeep(D)
#define PORTABLE_divideRoundKeep(D, S) { const E dividend = PORTABLE_BELOW(1), divisor = PORTABLE_TOP; --depth; PORTABLE_KEEP(S, storeQuotient(dividend, divisor)) }
#define PORTABLE_roundKeep(S) PORTABLE_KEEP(S, store(PORTABLE_TOP))
#define PORTABLE_accumulate(S) put<E>(PORTABLE_P(S), storeSum(PORTABLE_TOP, PORTABLE_WIDE(S))); --depth;
#define PORTABLE_addRoundPop(P, S) put<E>(PORTABLE_P(S), storeSum(PORTABLE_TOP, PORTABLE_WIDE(P))); --depth;
#define PORTABLE_subtractRoundPop(P, S) put<E>(PORTABLE_P(S), storeDifference(PORTABLE_TOP, PORTABLE_WIDE(P))); --depth;
#define PORTABLE_divideRoundPop(P, S) put<E>(PORTABLE_P(S), storeQuotient(PORTABLE_TOP, PORTABLE_WIDE(P))); --depth;
#define PORTABLE_addPopRoundPop(S) put<E>(PORTABLE_P(S), storeSum(PORTABLE_BELOW(1), PORTABLE_TOP)); --depth; --depth;
#define PORTABLE_storeExactPop(S) put<E>(PORTABLE_P(S), storeExact(PORTABLE_TOP)); --depth;
#define PORTABLE_addZeroRoundPop(S) put<E>(PORTABLE_P(S), storeSum(PORTABLE_TOP, E(0.0))); --depth;
#define PORTABLE_compare(P, Q) m.flags = compared(PORTABLE_BINARY(P), PORTABLE_BINARY(Q));
#define PORTABLE_compareSelected(Q) m.flags = compared(m.v1, PORTABLE_BINARY(Q));
#define PORTABLE_compareTopBelow(k) m.flags = compared(PORTABLE_TOP, PORTABLE_BELOW(k));
#define PORTABLE_compareTopBelowPop(k) m.flags = compared(PORTABLE_TOP, PORTABLE_BELOW(k)); --depth;
#define PORTABLE_jumpIfAbove(ID, L) if (m.flags.above) goto ID##_##L;
#define PORTABLE_jumpIfNotAbove(ID, L) if (!m.flags.above) goto ID##_##L;
#define PORTABLE_jumpIfAtLeast(ID, L) if (m.flags.atLeast) goto ID##_##L;
#define PORTABLE_jump(ID, L) goto ID##_##L;
#define PORTABLE_label(ID, L) ID##_##L:;
// A pick and its value are the same binary64 here.
#define PORTABLE_pick(R, V, P) PORTABLE_P(R) = PORTABLE_P(V) = PORTABLE_BINARY(P);
#define PORTABLE_pickLarger(R, V, Q) { const double challenger = PORTABLE_BINARY(Q); if (!(PORTABLE_P(V) > challenger)) PORTABLE_P(R) = PORTABLE_P(V) = challenger; }
#define PORTABLE_pickSmaller(R, V, Q) { const double challenger = PORTABLE_BINARY(Q); if (PORTABLE_P(V) >= challenger) PORTABLE_P(R) = PORTABLE_P(V) = challenger; }
#define PORTABLE_pickLargerPick(R, V, R2, V2) if (!(PORTABLE_P(V) > PORTABLE_P(V2))) PORTABLE_P(R) = PORTABLE_P(V) = PORTABLE_P(V2);
#define PORTABLE_pickSmallerPick(R, V, R2, V2) if (PORTABLE_P(V) >= PORTABLE_P(V2)) PORTABLE_P(R) = PORTABLE_P(V) = PORTABLE_P(V2);
#define PORTABLE_selectLarger(P, Q) { const double p = PORTABLE_BINARY(P), q = PORTABLE_BINARY(Q); m.v1 = p > q ? p : q; }
#define PORTABLE_trace(ID, P) if constexpr (traced) { trace[ID] = PORTABLE_BINARY(P); }
// clang-format on

template <typename E, bool traced = false, typename Sums>
[[gnu::always_inline]] inline void feedTerms(Sums& sums, double x, double y, double z, double u,
                                             double* trace = nullptr) {
  Window<E> w{};
  w.x1 = termOf<E>(x), w.y1 = termOf<E>(y), w.z1 = termOf<E>(z), w.u1 = termOf<E>(u);
  PORTABLE_MACHINE
  RECURRENCE_STEP_FEED(PORTABLE)
}

template <typename E, bool traced = false, typename Sums>
[[gnu::always_inline]] inline void step(Window<E>& w, const Constants<E>& k, Sums& sums, double* trace = nullptr) {
  // clang-format off
  PORTABLE_MACHINE
  RECURRENCE_STEP_FEED(PORTABLE) RECURRENCE_STEP_FIRST_HALF(PORTABLE) RECURRENCE_STEP_SECOND_HALF(PORTABLE)
  w.rotate();
  // clang-format on
}

}  // namespace kernel::portable
