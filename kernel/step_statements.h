#pragma once
// The statements of one step, written once. Every form of the step is made
// from this list: the x87 kernel's assembly text, rounding by store or in the
// register (x87_kernel.cpp), and the portable step over an arithmetic type
// (portable_step.h), each plain or traced. Change a statement here and every
// form changes with it.
//
// A statement is a short program for a stack machine with the x87's stack
// discipline, one macro a statement: STEP_X1(op, at) and so on. A form passes
// op(operation, operands...), which expands each operation into its own text
// (an x87 instruction group, or C++ on the type E), and at(statement, value),
// a trace point: the traced forms record the value there, so that a test can
// name the first statement whose value differs (TracePoint below); the plain
// forms expand it to nothing. A trace point stands where a statement's paths
// meet, so each runs once a step, in the order of the list.
//
// Places, named as the formula names them, each listed once (the
// RECURRENCE_STEP_ lists below) by where it is kept: every form takes its
// places from these lists (the portable step's machine, the x87 kernel's
// slots and their offsets), so that renaming a place is renaming the word in
// this file. The coefficients a, b, c, d and zero (+0.0); the extended
// constants ab (a * b) and abc ((a + b) + c); the bank's sums
// (accumulator_bank.h); the stored intermediates: the divisors, selectedY and
// selectedZ (the sums of the selections in Y4 and Z4), fedXPlusU, fedXMinusU
// and fedYPlusU (the terms of the plain and absolute sums), mixedU (the
// argument of abs in U1) and firstU (u[2] after U1); the window's terms, each
// with its group (older: two places back, previous, fresh: the new one) and
// its member there; the picks, each a selected binary64 value (on the x87
// its address too, with its address and value registers: m shares the
// registers of the second pair of pickMax4 and pickMin4 there). The formula
// above each statement names every coefficient, term and sum the statement
// reads (a test checks it).
//
// Operations (st is the top of the stack, st(k) the value k below it):
//   load P, loadWide P, loadOne       push P (binary64, extended, 1.0)
//   product P, Q                      push P * Q
//   add P, multiply P, subtractFrom P st = st + P, st * P, P - st
//   addBelow k, multiplyByBelow k     st = st + st(k), st * st(k)
//   addPop                            st(1) = st(1) + st, pop
//   abs                               clear the sign of st
//   drop, dropBelow, replaceBelow k   pop; st(1) = st, pop; st(k) = st, pop
// Endings, each one rounding to binary64 (ties to even) of the sum or
// quotient named, stored to S; the Keep endings leave the stored value on the
// stack, the others pop:
//   addPopRoundKeep S                 S = st(1) + st, pop
//   addRoundKeep P, S                 S = st + P
//   addPopRoundDivisor D              D = st(1) + st, pop: the divisor of the
//                                     divideRoundKeep that comes next
//   divideRoundKeep D, S              S = st(1) / st, pop, st being D
//     (The store form leaves D off the stack and divides by D in memory:
//     three instructions fewer on its chain.)
//   roundKeep S                       S = st
//   accumulate S                      S = st + S, pop
//   addRoundPop P, S; subtractRoundPop P, S; divideRoundPop P, S
//                                     S = st + P, st - P, st / P, pop
//   addPopRoundPop S                  S = st(1) + st, pop twice
//   storeExactPop S                   S = st, already a binary64 value, pop
//   addZeroRoundPop S                 S = st + 0.0, st already a binary64
//                                     value (so only -0 changes, to +0), pop
// Two-armed statements, not nested: ifAtLeast P, Q and ifAbove P, Q (binary64
// values compared as ucomisd compares them: false with a NaN), the arm that
// runs when the comparison holds, otherwise, the other arm, endIf.
// Statements of more cases compare binary64 values (compare P, Q; comparePick
// R, Q and compareToPick P, R: the value of the pick R against Q, P against
// the value of the pick R) or the top with a value lower on
// the stack (compareTopBelow k, compareTopBelowPop k, as fucomi), and branch
// on the outcome to a label of the statement (ID, L: a digit): jumpIfAbove,
// jumpIfNotAbove, jumpIfAtLeast, jump, label.
// Selections, by the rules of max2 and min2 (selection.h): pickMax2 R, P, Q;
// pickMax3 R, P, Q, Q2 and pickMin3; pickMax4 R, P, Q, Q2, Q3 and pickMin4
// (on the x87 through a pick of its own for their second pair) put the selected value
// into the pick R; selectMax2 R, P, Q its value alone.
//
// Exact rewrites the list makes, the same bits for every operand, NaNs and
// signed zeros included (of two NaNs the x87 keeps the larger significand,
// the positive one on a tie, so each addition below is commutative):
//   - t <- 0; t += P + Q as (P + 0) + Q, and t <- 0; t += P - Q as
//     P + (0 - Q), the 0.0 added to the operand that is ready first;
//   - u[2] <- 0; u[2] += abs(v) is abs(v), which is never -0;
//   - after its first statement z[2] is never -0 (0 - Q is never -0), so the
//     z[2] += 0.0 of Z2 is nothing, and that of U4 only turns a zero into +0;
//   - a few additions take their operands the other way round.
// The order: U1 is done before Z1 and U5 to U7 before U2 to U4, which read
// u[2] after U1 from firstU; max4(x[2], z[1], u[1], z[0]) is the same value in
// Y4 and Z4, and one pick, pickMax, serves both.

#include "kernel/accumulator_bank.h"

// clang-format off

// The places.
#define RECURRENCE_STEP_COEFFICIENTS(P) P(a) P(b) P(c) P(d) P(zero)
#define RECURRENCE_STEP_EXTENDED_CONSTANTS(P) P(ab) P(abc)
#define RECURRENCE_STEP_SUMS(P) RECURRENCE_ACCUMULATOR_SUMS(P)
#define RECURRENCE_STEP_STORED(P)                                                                           \
  P(divisorX) P(divisorY) P(divisorZ) P(divisorU) P(selectedY) P(selectedZ) P(fedXPlusU) P(fedXMinusU)      \
  P(fedYPlusU) P(mixedU) P(firstU)
#define RECURRENCE_STEP_TERMS(P)                                                                            \
  P(x0, older, x) P(y0, older, y) P(z0, older, z) P(u0, older, u)                                           \
  P(x1, previous, x) P(y1, previous, y) P(z1, previous, z) P(u1, previous, u)                               \
  P(x2, fresh, x) P(y2, fresh, y) P(z2, fresh, z) P(u2, fresh, u)
#define RECURRENCE_STEP_PICKS(P) P(pick0, p0, xmm0) P(pickMax, pm, xmm0) P(m, p1, xmm1)

// F: the previous terms into the bank.
#define STEP_F(op, at)                                                                                      \
  op(load, x1) op(multiply, x1) op(accumulate, sumSqX)                                                      \
  op(load, y1) op(multiply, y1) op(accumulate, sumSqY)                                                      \
  op(load, z1) op(multiply, z1) op(accumulate, sumSqZ)                                                      \
  op(load, x1) op(addRoundPop, u1, fedXPlusU)                                                               \
  op(load, x1) op(subtractRoundPop, u1, fedXMinusU)                                                         \
  op(load, y1) op(addRoundPop, u1, fedYPlusU)                                                               \
  op(load, fedXPlusU) op(accumulate, sumXPlusU)                                                             \
  op(load, fedXMinusU) op(abs) op(accumulate, sumAbsXMinusU)                                                \
  op(load, fedYPlusU) op(accumulate, sumYPlusU)                                                             \
  at(F, sumSqX) at(F, sumSqY) at(F, sumSqZ) at(F, sumXPlusU) at(F, sumAbsXMinusU) at(F, sumYPlusU)

// X1: x[2] <- 0; x[2] += ((y[0] + x[0]) + x[1]) * a + b * y[1]
#define STEP_X1(op, at)                                                                                     \
  op(load, y0) op(add, x0) op(add, x1) op(multiply, a) op(add, zero)                                        \
  op(product, b, y1)                                                                                        \
  op(addPopRoundKeep, x2) at(X1, x2)
// X2: if z[1] >= u[1]: x[2] += c * z[1]; otherwise x[2] += d * u[1]
#define STEP_X2(op, at)                                                                                     \
  op(ifAtLeast, z1, u1)                                                                                     \
    op(product, c, z1)                                                                                      \
  op(otherwise)                                                                                             \
    op(product, d, u1)                                                                                      \
  op(endIf)                                                                                                 \
  op(addPopRoundKeep, x2) at(X2, x2)
// X3: if x[0] > y[0]: x[2] += max3(x[1], z[1], u[1]) * a; otherwise x[2] += min3(x[0], z[0], u[1]) * d
#define STEP_X3(op, at)                                                                                     \
  op(ifAbove, x0, y0)                                                                                       \
    op(pickMax3, pick0, x1, z1, u1) op(load, pick0) op(multiply, a)                                         \
  op(otherwise)                                                                                             \
    op(pickMin3, pick0, x0, z0, u1) op(load, pick0) op(multiply, d)                                         \
  op(endIf)                                                                                                 \
  op(addPopRoundKeep, x2) at(X3, x2)
// X4: divisor <- (sumSqX + 1) + abs(min4(y[1], z[1], u[1], y[0])). Stack: x[2].
#define STEP_X4(op, at)                                                                                     \
  op(pickMin4, pick0, y1, z1, u1, y0)                                                                       \
  op(loadOne) op(add, sumSqX) op(load, pick0) op(abs)                                                       \
  op(addPopRoundDivisor, divisorX) at(X4, divisorX)
// X5: x[2] <- x[2] / divisor
#define STEP_X5(op, at) op(divideRoundKeep, divisorX, x2) at(X5, x2)

// Y1: y[2] <- 0; y[2] += ((y[0] + y[1]) + x[2]) * b - b * x[2]; not simplified.
// Stack: x[2], then x[2] and y[2], then y[2].
#define STEP_Y1(op, at)                                                                                     \
  op(load, b) op(multiplyByBelow, 1) op(subtractFrom, zero)                                                 \
  op(load, y0) op(add, y1) op(addBelow, 2) op(multiply, b)                                                  \
  op(addPopRoundKeep, y2) op(dropBelow) at(Y1, y2)
// Y2: if x[1] >= u[1]: y[2] += c * z[1]; otherwise y[2] += d * u[0]
#define STEP_Y2(op, at)                                                                                     \
  op(ifAtLeast, x1, u1)                                                                                     \
    op(product, c, z1)                                                                                      \
  op(otherwise)                                                                                             \
    op(product, d, u0)                                                                                      \
  op(endIf)                                                                                                 \
  op(addPopRoundKeep, y2) at(Y2, y2)
// Y3: if u[0] > y[0]: y[2] += min3(x[1], z[1], u[1]) * a; otherwise y[2] += max3(x[1], z[1], u[1]) * c
#define STEP_Y3(op, at)                                                                                     \
  op(ifAbove, u0, y0)                                                                                       \
    op(pickMin3, pick0, x1, z1, u1) op(load, pick0) op(multiply, a)                                         \
  op(otherwise)                                                                                             \
    op(pickMax3, pick0, x1, z1, u1) op(load, pick0) op(multiply, c)                                         \
  op(endIf)                                                                                                 \
  op(addPopRoundKeep, y2) at(Y3, y2)
// Y4: divisor <- (sumSqY + 1) + abs(max4(x[2], z[1], u[1], z[0]) + min4(x[1], z[1], u[1], y[0])),
// the sum of the selections stored before abs. Stack: y[2].
#define STEP_Y4(op, at)                                                                                     \
  op(pickMax4, pickMax, x2, z1, u1, z0)                                                                     \
  op(pickMin4, pick0, x1, z1, u1, y0)                                                                       \
  op(load, pickMax) op(addRoundKeep, pick0, selectedY) at(Y4, selectedY)                                    \
  op(abs) op(loadOne) op(add, sumSqY)                                                                       \
  op(addPopRoundDivisor, divisorY) at(Y4, divisorY)
// Y5: y[2] <- y[2] / divisor
#define STEP_Y5(op, at) op(divideRoundKeep, divisorY, y2) at(Y5, y2)

// Z1: z[2] <- 0; z[2] += (z[0] + y[2]) * c - b * z[1]. Stack: y[2], then z[2].
#define STEP_Z1(op, at)                                                                                     \
  op(load, z0) op(addPop) op(multiply, c)                                                                   \
  op(product, b, z1) op(subtractFrom, zero)                                                                 \
  op(addPopRoundKeep, z2) at(Z1, z2)
// Z2: m <- max2(x[1], u[1]); the first case that holds: (a) a > b: z[2] += c * u[0];
// (b) b > m and m > a: z[2] += sumXPlusU; (c) m >= a: z[2] += 0.0; (d) z[2] += sumAbsXMinusU
#define STEP_Z2(op, at)                                                                                     \
  op(compare, a, b) op(jumpIfAbove, Z2, 5)                                                                  \
  op(selectMax2, m, x1, u1)                                                                                 \
  op(compareToPick, b, m) op(jumpIfNotAbove, Z2, 2) op(comparePick, m, a) op(jumpIfAbove, Z2, 6)                  \
  op(label, Z2, 2) op(comparePick, m, a) op(jumpIfAtLeast, Z2, 8)                                           \
  op(load, sumAbsXMinusU) op(jump, Z2, 7)                                                                   \
  op(label, Z2, 5) op(product, c, u0) op(jump, Z2, 7)                                                       \
  op(label, Z2, 6) op(load, sumXPlusU)                                                                      \
  op(label, Z2, 7) op(addPopRoundKeep, z2)                                                                  \
  op(label, Z2, 8) at(Z2, z2)
// Z3: if u[0] >= y[0]: z[2] += c * z[1]; otherwise z[2] += a * x[1]
#define STEP_Z3(op, at)                                                                                     \
  op(ifAtLeast, u0, y0)                                                                                     \
    op(product, c, z1)                                                                                      \
  op(otherwise)                                                                                             \
    op(product, a, x1)                                                                                      \
  op(endIf)                                                                                                 \
  op(addPopRoundKeep, z2) at(Z3, z2)
// Z4: divisor <- (sumSqZ + 1) + abs(max4(x[2], z[1], u[1], z[0]) + min4(x[1], y[2], u[1], y[0])),
// the max4 picked in Y4.
#define STEP_Z4(op, at)                                                                                     \
  op(pickMin4, pick0, x1, y2, u1, y0)                                                                       \
  op(load, pickMax) op(addRoundKeep, pick0, selectedZ) at(Z4, selectedZ)                                    \
  op(abs) op(loadOne) op(add, sumSqZ)                                                                       \
  op(addPopRoundDivisor, divisorZ) at(Z4, divisorZ)
// Z5: z[2] <- z[2] / divisor
#define STEP_Z5(op, at) op(divideRoundKeep, divisorZ, z2) at(Z5, z2)

// U1: u[2] <- 0; u[2] += abs(d * u[1] + (a * b) * x[1]), the argument of abs stored first.
#define STEP_U1(op, at)                                                                                     \
  op(product, d, u1) op(loadWide, ab) op(multiply, x1) op(addPopRoundPop, mixedU)                           \
  op(load, mixedU) op(abs) op(storeExactPop, firstU) at(U1, firstU)
// U2: m <- max2(x[2], u[2])
#define STEP_U2(op, at) op(pickMax2, m, x2, firstU) at(U2, m)
// U3: if (b + u[0]) > u[1] does not hold: z[2] += (d * u[0]) + a; b + u[0] stays extended, for U4 too.
// Stack: z[2], u[1], m, b + u[0] (and the new z[2] replaces z[2]).
#define STEP_U3(op, at)                                                                                     \
  op(load, u1) op(load, m) op(load, b) op(add, u0)                                                          \
  op(compareTopBelow, 2) op(jumpIfAbove, U3, 1)                                                             \
  op(product, d, u0) op(add, a) op(addBelow, 4) op(roundKeep, z2) op(replaceBelow, 4)                       \
  op(label, U3, 1) at(U3, z2)
// U4: the first case that holds: (a) (b + u[0]) > m and m > u[1]: z[2] += sumYPlusU;
// (b) m > u[1]: z[2] += sumAbsXMinusU; (c) z[2] += 0.0. Stack: z[2], u[1], m, b + u[0], then none.
#define STEP_U4(op, at)                                                                                     \
  op(compareTopBelowPop, 1) op(drop) op(drop)                                                               \
  op(jumpIfNotAbove, U4, 2) op(comparePick, m, u1) op(jumpIfNotAbove, U4, 2)                                \
  op(load, sumYPlusU) op(jump, U4, 3)                                                                       \
  op(label, U4, 2) op(comparePick, m, u1) op(jumpIfNotAbove, U4, 4)                                         \
  op(load, sumAbsXMinusU)                                                                                   \
  op(label, U4, 3) op(addPopRoundPop, z2) op(jump, U4, 5)                                                   \
  op(label, U4, 4) op(addZeroRoundPop, z2)                                                                  \
  op(label, U4, 5) at(U4, z2)
// U5: if u[0] >= y[0]: u[2] += c * z[1]; otherwise u[2] += a * x[1]. Stack: z[2].
#define STEP_U5(op, at)                                                                                     \
  op(ifAtLeast, u0, y0)                                                                                     \
    op(product, c, z1)                                                                                      \
  op(otherwise)                                                                                             \
    op(product, a, x1)                                                                                      \
  op(endIf)                                                                                                 \
  op(addRoundPop, firstU, u2) at(U5, u2)
// U6: divisor <- (sumSqZ + 1) + ((a + b) + c)
#define STEP_U6(op, at) op(loadOne) op(add, sumSqZ) op(loadWide, abc) op(addPopRoundPop, divisorU) at(U6, divisorU)
// U7: u[2] <- u[2] / divisor
#define STEP_U7(op, at) op(load, u2) op(divideRoundPop, divisorU, u2) at(U7, u2)

// The step: the bank feed, then the rest in two halves (the x87 kernel
// places them in the two halves of one code page). The stack is empty before
// and after the step; x[2], then y[2], then z[2] stay on it from one statement
// to the next. The window's rotation is the caller's.
#define RECURRENCE_STEP_FEED(op, at) STEP_F(op, at)
#define RECURRENCE_STEP_FIRST_HALF(op, at)                                                                  \
  STEP_X1(op, at) STEP_X2(op, at) STEP_X3(op, at) STEP_X4(op, at) STEP_X5(op, at)                           \
  STEP_Y1(op, at) STEP_Y2(op, at) STEP_Y3(op, at)
#define RECURRENCE_STEP_SECOND_HALF(op, at)                                                                 \
  STEP_Y4(op, at) STEP_Y5(op, at) STEP_U1(op, at) STEP_Z1(op, at) STEP_Z2(op, at) STEP_Z3(op, at)           \
  STEP_Z4(op, at) STEP_Z5(op, at) STEP_U5(op, at) STEP_U6(op, at) STEP_U7(op, at) STEP_U2(op, at)           \
  STEP_U3(op, at) STEP_U4(op, at)
#define RECURRENCE_STEP(op, at) \
  RECURRENCE_STEP_FEED(op, at) RECURRENCE_STEP_FIRST_HALF(op, at) RECURRENCE_STEP_SECOND_HALF(op, at)

// The trace points in the order of the step, each named by its statement and
// its value (X4_divisorX): the row of a traced step, and the names the tests
// and the transcription use.
#define RECURRENCE_STEP_NO_OPERATION(...)
#define RECURRENCE_STEP_TRACE_POINT(statement, value) statement##_##value,
namespace kernel {
enum class TracePoint : int {
  RECURRENCE_STEP(RECURRENCE_STEP_NO_OPERATION, RECURRENCE_STEP_TRACE_POINT)
  count
};
}  // namespace kernel
#undef RECURRENCE_STEP_TRACE_POINT
// clang-format on
#define RECURRENCE_STEP_TRACE_POINT_COUNT static_cast<int>(::kernel::TracePoint::count)
