#pragma once
// The statements of one step, written once. Every form of the step is made
// from this list: the x87 kernel's assembly text, rounding by store or in the
// register (x87_kernel.cpp), and the portable step over an arithmetic type
// (portable_step.h). Change a statement here and every form changes with it.
//
// A statement is a short program for a stack machine with the x87's stack
// discipline: loads push a value, an operation combines the top with a place
// or with a value lower on the stack, and the endings round to binary64 and
// store. Each form is a macro F(operation, operands...) that expands every
// operation into its own text: an x87 instruction group, or C++ on the type E.
//
// Places: the window's terms X0..U0 (two places back), X1..U1 (previous),
// X2..U2 (new); the coefficients A, B, C, D and the extended constants AB
// (a * b) and ABC ((a + b) + c); ZERO (+0.0); the bank's sums SQX, SQY, SQZ,
// XPU, AXU, YPU; the stored intermediates DIVX, DIVY, DIVZ, DIVU (divisors),
// SELY, SELZ (the sums of the selections in Y4 and Z4), FXPU, FXMU, FYPU (the
// terms of the plain and absolute sums), MIXU (the argument of abs in U1) and
// U1ST (u[2] after U1); the picks P0, P1, PM (a selected binary64 value, an
// address on the x87) with their values V0 and V1.
//
// Operations (st is the top of the stack, st(k) the value k below it):
//   load P, loadWide P, loadOne       push P (binary64, extended, 1.0)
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
// Comparisons of binary64 values (as ucomisd: false with a NaN) or of the
// top with a value lower on the stack (as fucomi), and branches on their
// outcome, to a label of the statement (L: a digit):
//   compare P, Q; compareSelected Q (V1 against Q); compareTopBelow k;
//   compareTopBelowPop k; jumpIfAbove ID, L; jumpIfNotAbove ID, L;
//   jumpIfAtLeast ID, L; jump ID, L; label ID, L
// Selections, by the rules of max2 and min2 (ties to the second operand, a
// NaN loses the comparison): pick R, V, P starts R (value in V) at P;
// pickLarger R, V, Q and pickSmaller R, V, Q take Q when max2 or min2 would;
// pickLargerPick R, V, R2, V2 and pickSmallerPick R, V, R2, V2 against a second
// pick; selectLarger P, Q puts max2(P, Q) into V1.
// trace ID, P: in the traced forms, records P as the value of trace point ID
// (RECURRENCE_STEP_TRACE_POINTS), so that a test can name the first statement
// whose value differs; nothing in the others.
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
// u[2] after U1 from U1ST; max4(x[2], z[1], u[1], z[0]) is the same value in
// Y4 and Z4, and one pick, PM, serves both.

// clang-format off
// Each point at which the traced forms record a value, in the order of the
// statements, with the statement that stores it and the value's name.
#define RECURRENCE_STEP_TRACE_POINTS(T)                                                                     \
  T(0, F, sumSqX) T(1, F, sumSqY) T(2, F, sumSqZ) T(3, F, sumXPlusU) T(4, F, sumAbsXMinusU) T(5, F, sumYPlusU) \
  T(6, X1, x2) T(7, X2, x2) T(8, X3, x2) T(9, X4, divisor) T(10, X5, x2)                                     \
  T(11, Y1, y2) T(12, Y2, y2) T(13, Y3, y2) T(14, Y4, selected) T(15, Y4, divisor) T(16, Y5, y2)             \
  T(17, Z1, z2) T(18, Z2, z2) T(19, Z3, z2) T(20, Z4, selected) T(21, Z4, divisor) T(22, Z5, z2)             \
  T(23, U1, u2) T(24, U2, m) T(25, U3, z2) T(26, U4, z2) T(27, U5, u2) T(28, U6, divisor) T(29, U7, u2)
#define RECURRENCE_STEP_TRACE_POINT_COUNT 30

// F: the previous terms into the bank.
#define STEP_F(F)                                                                                                    \
  F(load, X1) F(multiply, X1) F(accumulate, SQX) F(load, Y1) F(multiply, Y1) F(accumulate, SQY)                      \
  F(load, Z1) F(multiply, Z1) F(accumulate, SQZ) F(load, X1) F(addRoundPop, U1, FXPU) F(load, X1)                    \
  F(subtractRoundPop, U1, FXMU) F(load, Y1) F(addRoundPop, U1, FYPU) F(load, FXPU) F(accumulate, XPU) F(load, FXMU)  \
  F(abs) F(accumulate, AXU) F(load, FYPU) F(accumulate, YPU) F(trace, 0, SQX) F(trace, 1, SQY) F(trace, 2, SQZ)      \
  F(trace, 3, XPU) F(trace, 4, AXU) F(trace, 5, YPU)

// X1: x[2] <- 0; x[2] += ((y[0] + x[0]) + x[1]) * a + b * y[1]
#define STEP_X1(F)                                                                                                  \
  F(load, Y0) F(add, X0) F(add, X1) F(multiply, A) F(add, ZERO) F(load, B) F(multiply, Y1) F(addPopRoundKeep, X2) \
  F(trace, 6, X2)
// X2: if z[1] >= u[1]: x[2] += c * z[1]; otherwise x[2] += d * u[1]
#define STEP_X2(F)                                                                                       \
  F(compare, Z1, U1) F(jumpIfAtLeast, X2, 1) F(load, D) F(multiply, U1) F(jump, X2, 2) F(label, X2, 1) \
  F(load, C) F(multiply, Z1) F(label, X2, 2) F(addPopRoundKeep, X2) F(trace, 7, X2)
// X3: if x[0] > y[0]: x[2] += max3(x[1], z[1], u[1]) * a; otherwise x[2] += min3(x[0], z[0], u[1]) * d
#define STEP_X3(F)                                                                                                    \
  F(compare, X0, Y0) F(jumpIfNotAbove, X3, 3) F(pick, P0, V0, X1) F(pickLarger, P0, V0, Z1)                          \
  F(pickLarger, P0, V0, U1) F(load, P0) F(multiply, A) F(jump, X3, 4) F(label, X3, 3) F(pick, P0, V0, X0)            \
  F(pickSmaller, P0, V0, Z0) F(pickSmaller, P0, V0, U1) F(load, P0) F(multiply, D) F(label, X3, 4)                   \
  F(addPopRoundKeep, X2) F(trace, 8, X2)
// X4: divisor <- (sumSqX + 1) + abs(min4(y[1], z[1], u[1], y[0]))
#define STEP_X4(F)                                                                                             \
  F(pick, P0, V0, Y1) F(pickSmaller, P0, V0, Z1) F(pick, P1, V1, U1) F(pickSmaller, P1, V1, Y0)               \
  F(pickSmallerPick, P0, V0, P1, V1) F(loadOne) F(add, SQX) F(load, P0) F(abs) F(addPopRoundDivisor, DIVX) \
  F(trace, 9, DIVX)
// X5: x[2] <- x[2] / divisor
#define STEP_X5(F) F(divideRoundKeep, DIVX, X2) F(trace, 10, X2)

// Y1: y[2] <- 0; y[2] += ((y[0] + y[1]) + x[2]) * b - b * x[2]; not simplified.
#define STEP_Y1(F)                                                                                                \
  F(load, B) F(multiplyByBelow, 1) F(subtractFrom, ZERO) F(load, Y0) F(add, Y1) F(addBelow, 2) F(multiply, B) \
  F(addPopRoundKeep, Y2) F(dropBelow) F(trace, 11, Y2)
// Y2: if x[1] >= u[1]: y[2] += c * z[1]; otherwise y[2] += d * u[0]
#define STEP_Y2(F)                                                                                       \
  F(compare, X1, U1) F(jumpIfAtLeast, Y2, 1) F(load, D) F(multiply, U0) F(jump, Y2, 2) F(label, Y2, 1) \
  F(load, C) F(multiply, Z1) F(label, Y2, 2) F(addPopRoundKeep, Y2) F(trace, 12, Y2)
// Y3: if u[0] > y[0]: y[2] += min3(x[1], z[1], u[1]) * a; otherwise y[2] += max3(x[1], z[1], u[1]) * c
#define STEP_Y3(F)                                                                                                    \
  F(compare, U0, Y0) F(jumpIfNotAbove, Y3, 3) F(pick, P0, V0, X1) F(pickSmaller, P0, V0, Z1)                         \
  F(pickSmaller, P0, V0, U1) F(load, P0) F(multiply, A) F(jump, Y3, 4) F(label, Y3, 3) F(pick, P0, V0, X1)           \
  F(pickLarger, P0, V0, Z1) F(pickLarger, P0, V0, U1) F(load, P0) F(multiply, C) F(label, Y3, 4)                     \
  F(addPopRoundKeep, Y2) F(trace, 13, Y2)
// Y4: divisor <- (sumSqY + 1) + abs(max4(x[2], z[1], u[1], z[0]) + min4(x[1], z[1], u[1], y[0])),
// the sum of the selections stored before abs.
#define STEP_Y4(F)                                                                                                  \
  F(pick, PM, V0, X2) F(pickLarger, PM, V0, Z1) F(pick, P1, V1, U1) F(pickLarger, P1, V1, Z0)                      \
  F(pickLargerPick, PM, V0, P1, V1) F(pick, P0, V0, X1) F(pickSmaller, P0, V0, Z1) F(pick, P1, V1, U1)             \
  F(pickSmaller, P1, V1, Y0) F(pickSmallerPick, P0, V0, P1, V1) F(load, PM) F(addRoundKeep, P0, SELY)              \
  F(trace, 14, SELY) F(abs) F(loadOne) F(add, SQY) F(addPopRoundDivisor, DIVY) F(trace, 15, DIVY)
// Y5: y[2] <- y[2] / divisor
#define STEP_Y5(F) F(divideRoundKeep, DIVY, Y2) F(trace, 16, Y2)

// Z1: z[2] <- 0; z[2] += (z[0] + y[2]) * c - b * z[1], y[2] on the stack.
#define STEP_Z1(F)                                                                                                 \
  F(load, Z0) F(addPop) F(multiply, C) F(load, B) F(multiply, Z1) F(subtractFrom, ZERO) F(addPopRoundKeep, Z2) \
  F(trace, 17, Z2)
// Z2: m <- max2(x[1], u[1]); the first case that holds: (a) a > b: z[2] += c * u[0];
// (b) b > m and m > a: z[2] += sumXPlusU; (c) m >= a: z[2] += 0.0; (d) z[2] += sumAbsXMinusU
#define STEP_Z2(F)                                                                                                   \
  F(compare, A, B) F(jumpIfAbove, Z2, 5) F(selectLarger, X1, U1) F(compare, B, V1) F(jumpIfNotAbove, Z2, 2)         \
  F(compareSelected, A) F(jumpIfAbove, Z2, 6) F(label, Z2, 2) F(compareSelected, A) F(jumpIfAtLeast, Z2, 8)         \
  F(load, AXU) F(jump, Z2, 7) F(label, Z2, 5) F(load, C) F(multiply, U0) F(jump, Z2, 7) F(label, Z2, 6)             \
  F(load, XPU) F(label, Z2, 7) F(addPopRoundKeep, Z2) F(label, Z2, 8) F(trace, 18, Z2)
// Z3: if u[0] >= y[0]: z[2] += c * z[1]; otherwise z[2] += a * x[1]
#define STEP_Z3(F)                                                                                       \
  F(compare, U0, Y0) F(jumpIfAtLeast, Z3, 1) F(load, A) F(multiply, X1) F(jump, Z3, 2) F(label, Z3, 1) \
  F(load, C) F(multiply, Z1) F(label, Z3, 2) F(addPopRoundKeep, Z2) F(trace, 19, Z2)
// Z4: divisor <- (sumSqZ + 1) + abs(max4(x[2], z[1], u[1], z[0]) + min4(x[1], y[2], u[1], y[0]))
#define STEP_Z4(F)                                                                                                  \
  F(pick, P0, V0, X1) F(pickSmaller, P0, V0, Y2) F(pick, P1, V1, U1) F(pickSmaller, P1, V1, Y0)                    \
  F(pickSmallerPick, P0, V0, P1, V1) F(load, PM) F(addRoundKeep, P0, SELZ) F(trace, 20, SELZ) F(abs) F(loadOne) \
  F(add, SQZ) F(addPopRoundDivisor, DIVZ) F(trace, 21, DIVZ)
// Z5: z[2] <- z[2] / divisor
#define STEP_Z5(F) F(divideRoundKeep, DIVZ, Z2) F(trace, 22, Z2)

// U1: u[2] <- 0; u[2] += abs(d * u[1] + (a * b) * x[1]), the argument of abs stored first.
#define STEP_U1(F)                                                                                             \
  F(load, D) F(multiply, U1) F(loadWide, AB) F(multiply, X1) F(addPopRoundPop, MIXU) F(load, MIXU) F(abs) \
  F(storeExactPop, U1ST) F(trace, 23, U1ST)
// U2: m <- max2(x[2], u[2]), its value in V1.
#define STEP_U2(F) F(pick, P0, V1, X2) F(pickLarger, P0, V1, U1ST) F(trace, 24, V1)
// U3: if (b + u[0]) > u[1] does not hold: z[2] += (d * u[0]) + a; b + u[0] stays extended, for U4 too.
#define STEP_U3(F)                                                                                         \
  F(load, U1) F(load, P0) F(load, B) F(add, U0) F(compareTopBelow, 2) F(jumpIfAbove, U3, 1) F(load, D) \
  F(multiply, U0) F(add, A) F(addBelow, 4) F(roundKeep, Z2) F(replaceBelow, 4) F(label, U3, 1) F(trace, 25, Z2)
// U4: the first case that holds: (a) (b + u[0]) > m and m > u[1]: z[2] += sumYPlusU;
// (b) m > u[1]: z[2] += sumAbsXMinusU; (c) z[2] += 0.0
#define STEP_U4(F)                                                                                                    \
  F(compareTopBelowPop, 1) F(drop) F(drop) F(jumpIfNotAbove, U4, 2) F(compareSelected, U1) F(jumpIfNotAbove, U4, 2) \
  F(load, YPU) F(jump, U4, 3) F(label, U4, 2) F(compareSelected, U1) F(jumpIfNotAbove, U4, 4) F(load, AXU)          \
  F(label, U4, 3) F(addPopRoundPop, Z2) F(jump, U4, 5) F(label, U4, 4) F(addZeroRoundPop, Z2) F(label, U4, 5)      \
  F(trace, 26, Z2)
// U5: if u[0] >= y[0]: u[2] += c * z[1]; otherwise u[2] += a * x[1]
#define STEP_U5(F)                                                                                       \
  F(compare, U0, Y0) F(jumpIfAtLeast, U5, 1) F(load, A) F(multiply, X1) F(jump, U5, 2) F(label, U5, 1) \
  F(load, C) F(multiply, Z1) F(label, U5, 2) F(addRoundPop, U1ST, U2) F(trace, 27, U2)
// U6: divisor <- (sumSqZ + 1) + ((a + b) + c)
#define STEP_U6(F) F(loadOne) F(add, SQZ) F(loadWide, ABC) F(addPopRoundPop, DIVU) F(trace, 28, DIVU)
// U7: u[2] <- u[2] / divisor
#define STEP_U7(F) F(load, U2) F(divideRoundPop, DIVU, U2) F(trace, 29, U2)

// The step: the bank feed, then the rest in two halves (the x87 kernel
// places them in the two halves of one code page). The stack is empty before
// and after the step; x[2], then y[2], then z[2] stay on it from one statement
// to the next. S, the window's rotation, is the caller's.
#define RECURRENCE_STEP_FEED(F) STEP_F(F)
#define RECURRENCE_STEP_FIRST_HALF(F) \
  STEP_X1(F) STEP_X2(F) STEP_X3(F) STEP_X4(F) STEP_X5(F) STEP_Y1(F) STEP_Y2(F) STEP_Y3(F)
#define RECURRENCE_STEP_SECOND_HALF(F)                                                                           \
  STEP_Y4(F) STEP_Y5(F) STEP_U1(F) STEP_Z1(F) STEP_Z2(F) STEP_Z3(F) STEP_Z4(F) STEP_Z5(F) STEP_U5(F) STEP_U6(F) \
  STEP_U7(F) STEP_U2(F) STEP_U3(F) STEP_U4(F)
// clang-format on
