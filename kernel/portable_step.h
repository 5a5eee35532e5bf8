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
// traced, step also writes the value of every trace point to trace. An
// in-range step (for an E with in-range operations, on a window, constants
// and sums that are all normal numbers) tests no operand and returns true
// when a value left the normal range: its results are then to be discarded
// and the step done again in full.

#include <type_traits>

#include "arithmetic/extended.h"
#include "kernel/case_record.h"
#include "kernel/selection.h"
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

// The places read as E (wide), and written; Operations reads them as binary64.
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

// The coefficient +0.0, which the statements only add and subtract: an
// in-range step does both without an operation.
template <typename E>
struct PositiveZero {
  E value{0.0};
};

// The arithmetic of a step: E's operators, or in an in-range step E's
// in-range operations, which set outOfRange where a value leaves the normal
// range.
template <typename E>
struct OperandOf {
  using type = E;
};
template <typename E>
requires requires { typename E::Operand; }
struct OperandOf<E> {
  using type = typename E::Operand;
};

template <typename E, bool inRange>
struct Operations {
  // In range, E's operands as E's operations take them: by value, the
  // operand clang-19 takes by reference came through here as two words,
  // exponent and sign packed in one. In full, by value: by reference,
  // clang-19's limits case ran 2.4% slower.
  using In = std::conditional_t<inRange, typename OperandOf<E>::type, E>;

  bool& outOfRange;

  [[gnu::always_inline]] E sum(In p, In q) const {
    if constexpr (inRange) {
      return typename E::InRange(outOfRange).add(p, q);
    } else {
      return p + q;
    }
  }
  [[gnu::always_inline]] E sum(In p, PositiveZero<E> zero) const {
    if constexpr (inRange) {
      return p;  // a normal p
    } else {
      return p + zero.value;
    }
  }
  [[gnu::always_inline]] E difference(PositiveZero<E> zero, In q) const {
    if constexpr (inRange) {
      return E::InRange::negate(q);
    } else {
      return zero.value - q;
    }
  }
  [[gnu::always_inline]] E product(In p, In q) const {
    if constexpr (inRange) {
      return typename E::InRange(outOfRange).multiply(p, q);
    } else {
      return p * q;
    }
  }
  [[gnu::always_inline]] Stored<E> rounded(In v) const {
    if constexpr (inRange) {
      return typename E::InRange(outOfRange).roundedToBinary64(v);
    } else {
      return store(v);
    }
  }
  [[gnu::always_inline]] Stored<E> roundedSum(In p, In q) const {
    if constexpr (inRange) {
      return typename E::InRange(outOfRange).addRoundedToBinary64(p, q);
    } else {
      return storeSum(p, q);
    }
  }
  // p + 0.0 for a p that is a binary64 value already.
  [[gnu::always_inline]] Stored<E> roundedSum(In p, PositiveZero<E> zero) const {
    if constexpr (inRange) {
      return p;
    } else {
      return storeSum(p, zero.value);
    }
  }
  [[gnu::always_inline]] Stored<E> roundedDifference(In p, In q) const {
    if constexpr (inRange) {
      return typename E::InRange(outOfRange).subtractRoundedToBinary64(p, q);
    } else {
      return storeDifference(p, q);
    }
  }
  [[gnu::always_inline]] Stored<E> roundedQuotient(In p, In q) const {
    if constexpr (inRange) {
      return typename E::InRange(outOfRange).divideRoundedToBinary64(p, q);
    } else {
      return storeQuotient(p, q);
    }
  }

  // The places read as E.
  [[gnu::always_inline]] E wide(double v) const {
    if constexpr (inRange) {
      return E::InRange::widen(v);
    } else {
      return E(v);
    }
  }
  [[gnu::always_inline]] E wide(const E& v) const { return v; }
  [[gnu::always_inline]] E wide(const Term<E>& t) const { return portable::wide<E>(t.held); }
  [[gnu::always_inline]] PositiveZero<E> wide(PositiveZero<E> zero) const { return zero; }

  // The places read as binary64: in range, a stored value is a normal
  // binary64 number, taken as it stands (GCC 12's step 2% faster, clang-19's
  // 3%). Clang 14's ran 4.5% slower that way, with 13 instructions fewer a
  // step, whether in the rotation, the picks or both, so it rounds as before.
  [[gnu::always_inline]] double binary(double v) const { return v; }
  [[gnu::always_inline]] double binary(const E& v) const {
#if defined(__clang__) && __clang_major__ < 15
    constexpr bool exact = false;
#else
    constexpr bool exact = inRange;
#endif
    if constexpr (exact) {
      return E::InRange::exactBinary64(v);
    } else {
      return v.toBinary64();
    }
  }
  [[gnu::always_inline]] double binary(const Term<E>& t) const { return t.binary; }

  // The smaller of two, three or four binary64 values by the rule of min2.
  // In range none is a NaN, and there min2 is p < q ? p : q, one minsd:
  // Clang 14's step 41 instructions fewer and 1.2% faster, clang-19's 44 and
  // 1.0% (two runs, two copies of each build); GCC 12's 36 fewer but 2.9%
  // slower, so not there.
#if defined(__clang__)
  static constexpr bool minOfNumbers = inRange;
#else
  static constexpr bool minOfNumbers = false;
#endif
  [[gnu::always_inline]] static double minOfTwo(double p, double q) { return p < q ? p : q; }
  [[gnu::always_inline]] double min3(double p, double q, double r) const {
    if constexpr (minOfNumbers) {
      return minOfTwo(minOfTwo(p, q), r);
    } else {
      return kernel::min3(p, q, r);
    }
  }
  [[gnu::always_inline]] double min4(double p, double q, double r, double s) const {
    if constexpr (minOfNumbers) {
      return minOfTwo(minOfTwo(p, q), minOfTwo(r, s));
    } else {
      return kernel::min4(p, q, r, s);
    }
  }
};

// The window: the terms two places back and previous, and the new ones.
template <typename E>
struct Window {
  Term<E> x0, y0, z0, u0;
  Term<E> x1, y1, z1, u1;
  Stored<E> x2, y2, z2, u2;

  template <typename Ops>
  [[gnu::always_inline]] void rotate(const Ops& ops) {
    x0 = x1, y0 = y1, z0 = z1, u0 = u1;
    x1 = {ops.binary(x2), x2}, y1 = {ops.binary(y2), y2}, z1 = {ops.binary(z2), z2}, u1 = {ops.binary(u2), u2};
  }
};

// The coefficients of a case, with the two extended constants of the step.
template <typename E>
struct Constants {
  Term<E> a, b, c, d;
  PositiveZero<E> zero;
  E ab, abc;
  explicit Constants(const CaseRecord& r)
      : a(termOf<E>(r.a)),
        b(termOf<E>(r.b)),
        c(termOf<E>(r.c)),
        d(termOf<E>(r.d)),
        zero(),
        ab(E(r.a) * E(r.b)),
        abc((E(r.a) + E(r.b)) + E(r.c)) {}
};

// The outcome of a comparison, as the flags the branches of the statements
// of more cases test.
struct Comparison {
  bool above = false;
  bool atLeast = false;
};

// The machine a step runs on: the stack, the picks and the stored
// intermediates. The stack's depth is a plain local of the step, not a
// member: so it is a constant at every operation from the start, every slot
// an indexed constant, and the compiler keeps the slots in registers (as a
// member, its loads were not folded in a function this long and the stack
// stayed in memory, at nearly twice the time a step).
// clang-format off
#define PORTABLE_DECLARE_PICK(name, x87Address, x87Value) double name = 0.0;
#define PORTABLE_DECLARE_STORED(name) Stored<E> name{};
template <typename E>
struct Machine {
  E stack[8];
  Comparison flags;
  RECURRENCE_STEP_PICKS(PORTABLE_DECLARE_PICK)
  RECURRENCE_STEP_STORED(PORTABLE_DECLARE_STORED)
};
// clang-format on

template <typename T>
[[gnu::always_inline]] inline Comparison compared(const T& p, const T& q) {
  return {p > q, p >= q};
}

// clang-format off
// The places of step_statements.h as the statements name them, references
// to the members of the constants k, the sums, the machine and the window w
// that each step names where it declares them.
#define PORTABLE_NAME_CONSTANT(name) [[maybe_unused]] const auto& name = k.name;
#define PORTABLE_NAME_SUM(name) [[maybe_unused]] auto& name = sums.name;
#define PORTABLE_NAME_STORED(name) [[maybe_unused]] auto& name = machine.name;
#define PORTABLE_NAME_PICK(name, x87Address, x87Value) [[maybe_unused]] double& name = machine.name;
#define PORTABLE_NAME_TERM(name, x87Group, x87Member) [[maybe_unused]] auto& name = w.name;

// The form: op(operation, operands...) as C++ on E, at(statement, value) as
// the value's record in a traced step, over the step's machine, stack depth
// and operations ops.
#define PORTABLE_PUSH(v) machine.stack[depth++] = (v)
#define PORTABLE_TOP machine.stack[depth - 1]
#define PORTABLE_BELOW(k) machine.stack[depth - 1 - (k)]
#define PORTABLE(op, ...) PORTABLE_##op(__VA_ARGS__)
#define PORTABLE_AT(statement, value) \
  if constexpr (traced) { trace[static_cast<int>(TracePoint::statement##_##value)] = PORTABLE_BINARY(value); }
#define PORTABLE_WIDE(P) ops.wide(P)
#define PORTABLE_BINARY(P) ops.binary(P)
#define PORTABLE_load(P) PORTABLE_PUSH(PORTABLE_WIDE(P));
#define PORTABLE_loadWide(P) PORTABLE_PUSH(PORTABLE_WIDE(P));
#define PORTABLE_loadOne() PORTABLE_PUSH(E(1.0));
#define PORTABLE_product(P, Q) PORTABLE_PUSH(ops.product(PORTABLE_WIDE(P), PORTABLE_WIDE(Q)));
#define PORTABLE_add(P) PORTABLE_TOP = ops.sum(PORTABLE_TOP, PORTABLE_WIDE(P));
#define PORTABLE_multiply(P) PORTABLE_TOP = ops.product(PORTABLE_TOP, PORTABLE_WIDE(P));
#define PORTABLE_subtractFrom(P) PORTABLE_TOP = ops.difference(PORTABLE_WIDE(P), PORTABLE_TOP);
#define PORTABLE_addBelow(k) PORTABLE_TOP = ops.sum(PORTABLE_TOP, PORTABLE_BELOW(k));
#define PORTABLE_multiplyByBelow(k) PORTABLE_TOP = ops.product(PORTABLE_TOP, PORTABLE_BELOW(k));
#define PORTABLE_addPop() PORTABLE_BELOW(1) = ops.sum(PORTABLE_BELOW(1), PORTABLE_TOP); --depth;
#define PORTABLE_abs() PORTABLE_TOP = PORTABLE_TOP.abs();
#define PORTABLE_drop() --depth;
#define PORTABLE_dropBelow() PORTABLE_BELOW(1) = PORTABLE_TOP; --depth;
#define PORTABLE_replaceBelow(k) PORTABLE_BELOW(k) = PORTABLE_TOP; --depth;
#define PORTABLE_KEEP(S, value) { const Stored<E> kept = value; PORTABLE_TOP = wide<E>(kept); put<E>((S), kept); }
#define PORTABLE_addPopRoundKeep(S) { const E sum = PORTABLE_BELOW(1), term = PORTABLE_TOP; --depth; PORTABLE_KEEP(S, ops.roundedSum(sum, term)) }
#define PORTABLE_addRoundKeep(P, S) PORTABLE_KEEP(S, ops.roundedSum(PORTABLE_TOP, PORTABLE_WIDE(P)))
#define PORTABLE_addPopRoundDivisor(D) PORTABLE_addPopRoundKeep(D)
#define PORTABLE_divideRoundKeep(D, S) { const E dividend = PORTABLE_BELOW(1), divisor = PORTABLE_TOP; --depth; PORTABLE_KEEP(S, ops.roundedQuotient(dividend, divisor)) }
#define PORTABLE_roundKeep(S) PORTABLE_KEEP(S, ops.rounded(PORTABLE_TOP))
#define PORTABLE_accumulate(S) put<E>((S), ops.roundedSum(PORTABLE_TOP, PORTABLE_WIDE(S))); --depth;
#define PORTABLE_addRoundPop(P, S) put<E>((S), ops.roundedSum(PORTABLE_TOP, PORTABLE_WIDE(P))); --depth;
#define PORTABLE_subtractRoundPop(P, S) put<E>((S), ops.roundedDifference(PORTABLE_TOP, PORTABLE_WIDE(P))); --depth;
#define PORTABLE_divideRoundPop(P, S) put<E>((S), ops.roundedQuotient(PORTABLE_TOP, PORTABLE_WIDE(P))); --depth;
#define PORTABLE_addPopRoundPop(S) put<E>((S), ops.roundedSum(PORTABLE_BELOW(1), PORTABLE_TOP)); --depth; --depth;
#define PORTABLE_storeExactPop(S) put<E>((S), storeExact(PORTABLE_TOP)); --depth;
#define PORTABLE_addZeroRoundPop(S) put<E>((S), ops.roundedSum(PORTABLE_TOP, PositiveZero<E>{})); --depth;
#define PORTABLE_ifAtLeast(P, Q) if (PORTABLE_BINARY(P) >= PORTABLE_BINARY(Q)) {
#define PORTABLE_ifAbove(P, Q) if (PORTABLE_BINARY(P) > PORTABLE_BINARY(Q)) {
#define PORTABLE_otherwise() } else {
#define PORTABLE_endIf() }
#define PORTABLE_compare(P, Q) machine.flags = compared(PORTABLE_BINARY(P), PORTABLE_BINARY(Q));
#define PORTABLE_comparePick(R, Q) machine.flags = compared((R), PORTABLE_BINARY(Q));
#define PORTABLE_compareToPick(P, R) machine.flags = compared(PORTABLE_BINARY(P), (R));
#define PORTABLE_compareTopBelow(k) machine.flags = compared(PORTABLE_TOP, PORTABLE_BELOW(k));
#define PORTABLE_compareTopBelowPop(k) machine.flags = compared(PORTABLE_TOP, PORTABLE_BELOW(k)); --depth;
#define PORTABLE_jumpIfAbove(ID, L) if (machine.flags.above) goto ID##_##L;
#define PORTABLE_jumpIfNotAbove(ID, L) if (!machine.flags.above) goto ID##_##L;
#define PORTABLE_jumpIfAtLeast(ID, L) if (machine.flags.atLeast) goto ID##_##L;
#define PORTABLE_jump(ID, L) goto ID##_##L;
#define PORTABLE_label(ID, L) ID##_##L:;
// A pick is its selected binary64 value here.
#define PORTABLE_pickMax2(R, P, Q) (R) = max2(PORTABLE_BINARY(P), PORTABLE_BINARY(Q));
#define PORTABLE_selectMax2(R, P, Q) PORTABLE_pickMax2(R, P, Q)
#define PORTABLE_pickMax3(R, P, Q, Q2) (R) = max3(PORTABLE_BINARY(P), PORTABLE_BINARY(Q), PORTABLE_BINARY(Q2));
#define PORTABLE_pickMin3(R, P, Q, Q2) (R) = ops.min3(PORTABLE_BINARY(P), PORTABLE_BINARY(Q), PORTABLE_BINARY(Q2));
#define PORTABLE_pickMax4(R, P, Q, Q2, Q3) \
  (R) = max4(PORTABLE_BINARY(P), PORTABLE_BINARY(Q), PORTABLE_BINARY(Q2), PORTABLE_BINARY(Q3));
#define PORTABLE_pickMin4(R, P, Q, Q2, Q3) \
  (R) = ops.min4(PORTABLE_BINARY(P), PORTABLE_BINARY(Q), PORTABLE_BINARY(Q2), PORTABLE_BINARY(Q3));
// clang-format on

template <typename E, bool traced = false, typename Sums>
[[gnu::always_inline]] inline void feedTerms(Sums& sums, double x, double y, double z, double u,
                                             double* trace = nullptr) {
  Window<E> w{};
  w.x1 = termOf<E>(x), w.y1 = termOf<E>(y), w.z1 = termOf<E>(z), w.u1 = termOf<E>(u);
  Machine<E> machine;
  int depth = 0;
  bool outOfRange = false;
  const Operations<E, false> ops{outOfRange};
  // clang-format off
  RECURRENCE_STEP_SUMS(PORTABLE_NAME_SUM) RECURRENCE_STEP_STORED(PORTABLE_NAME_STORED)
  RECURRENCE_STEP_PICKS(PORTABLE_NAME_PICK) RECURRENCE_STEP_TERMS(PORTABLE_NAME_TERM)
  RECURRENCE_STEP_FEED(PORTABLE, PORTABLE_AT)
  // clang-format on
}

// One step; true when, in range, a value left the normal range.
template <typename E, bool traced = false, bool inRange = false, typename Sums>
[[gnu::always_inline]] inline bool step(Window<E>& w, const Constants<E>& k, Sums& sums, double* trace = nullptr) {
  // clang-format off
  Machine<E> machine;
  int depth = 0;
  bool outOfRange = false;
  const Operations<E, inRange> ops{outOfRange};
  RECURRENCE_STEP_COEFFICIENTS(PORTABLE_NAME_CONSTANT) RECURRENCE_STEP_EXTENDED_CONSTANTS(PORTABLE_NAME_CONSTANT)
  RECURRENCE_STEP_SUMS(PORTABLE_NAME_SUM) RECURRENCE_STEP_STORED(PORTABLE_NAME_STORED)
  RECURRENCE_STEP_PICKS(PORTABLE_NAME_PICK) RECURRENCE_STEP_TERMS(PORTABLE_NAME_TERM)
  RECURRENCE_STEP(PORTABLE, PORTABLE_AT)
  w.rotate(ops);
  return outOfRange;
  // clang-format on
}

// The form's macros end here.
#undef PORTABLE
#undef PORTABLE_AT
#undef PORTABLE_BELOW
#undef PORTABLE_BINARY
#undef PORTABLE_DECLARE_PICK
#undef PORTABLE_DECLARE_STORED
#undef PORTABLE_KEEP
#undef PORTABLE_NAME_CONSTANT
#undef PORTABLE_NAME_PICK
#undef PORTABLE_NAME_STORED
#undef PORTABLE_NAME_SUM
#undef PORTABLE_NAME_TERM
#undef PORTABLE_PUSH
#undef PORTABLE_TOP
#undef PORTABLE_WIDE
#undef PORTABLE_abs
#undef PORTABLE_accumulate
#undef PORTABLE_add
#undef PORTABLE_addBelow
#undef PORTABLE_addPop
#undef PORTABLE_addPopRoundDivisor
#undef PORTABLE_addPopRoundKeep
#undef PORTABLE_addPopRoundPop
#undef PORTABLE_addRoundKeep
#undef PORTABLE_addRoundPop
#undef PORTABLE_addZeroRoundPop
#undef PORTABLE_compare
#undef PORTABLE_comparePick
#undef PORTABLE_compareToPick
#undef PORTABLE_compareTopBelow
#undef PORTABLE_compareTopBelowPop
#undef PORTABLE_divideRoundKeep
#undef PORTABLE_divideRoundPop
#undef PORTABLE_drop
#undef PORTABLE_dropBelow
#undef PORTABLE_endIf
#undef PORTABLE_ifAbove
#undef PORTABLE_ifAtLeast
#undef PORTABLE_jump
#undef PORTABLE_jumpIfAbove
#undef PORTABLE_jumpIfAtLeast
#undef PORTABLE_jumpIfNotAbove
#undef PORTABLE_label
#undef PORTABLE_load
#undef PORTABLE_loadOne
#undef PORTABLE_loadWide
#undef PORTABLE_multiply
#undef PORTABLE_multiplyByBelow
#undef PORTABLE_otherwise
#undef PORTABLE_pickMax2
#undef PORTABLE_pickMax3
#undef PORTABLE_pickMax4
#undef PORTABLE_pickMin3
#undef PORTABLE_pickMin4
#undef PORTABLE_product
#undef PORTABLE_replaceBelow
#undef PORTABLE_roundKeep
#undef PORTABLE_selectMax2
#undef PORTABLE_storeExactPop
#undef PORTABLE_subtractFrom
#undef PORTABLE_subtractRoundPop
}  // namespace kernel::portable
