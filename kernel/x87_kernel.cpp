#include "kernel/x87_kernel.h"

#if RECURRENCE_HAS_X87_EXTENDED
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <x86intrin.h>

#include "kernel/rounding_path_choice.h"

namespace kernel {
namespace {

// Everything a step reads or writes besides the window, at fixed offsets from
// one base register. The bank's sums are copied in for the run and back out.
struct StepSlots {
  double a, b, c, d;
  double zero;  // +0.0, a memory operand
  double sumSqX, sumSqY, sumSqZ, sumXPlusU, sumAbsXMinusU, sumYPlusU;
  double divisorX, divisorY, divisorZ, divisorU;
  double selectedY, selectedZ;
  double fedXPlusU, fedXMinusU, fedYPlusU;  // the terms of the plain and absolute sums
  double mixedU;                            // d * u1 + (a * b) * x1, stored
  double firstU;                            // u[2] after its first statement
  long double ab, abc;                      // a * b and (a + b) + c, in extended
  double one;                               // 1.0, the operand of an in-register rounding
  std::uint16_t control53, control64;       // the control word at 53 and at 64 bits, to nearest
};

// The offsets the step's text names; checked against the layout below.
#define SLOT_A "0(%[s])"
#define SLOT_B "8(%[s])"
#define SLOT_C "16(%[s])"
#define SLOT_D "24(%[s])"
#define SLOT_ZERO "32(%[s])"
#define SLOT_SQX "40(%[s])"
#define SLOT_SQY "48(%[s])"
#define SLOT_SQZ "56(%[s])"
#define SLOT_XPU "64(%[s])"
#define SLOT_AXU "72(%[s])"
#define SLOT_YPU "80(%[s])"
#define SLOT_DIVX "88(%[s])"
#define SLOT_DIVY "96(%[s])"
#define SLOT_DIVZ "104(%[s])"
#define SLOT_DIVU "112(%[s])"
#define SLOT_SELY "120(%[s])"
#define SLOT_SELZ "128(%[s])"
#define SLOT_FXPU "136(%[s])"
#define SLOT_FXMU "144(%[s])"
#define SLOT_FYPU "152(%[s])"
#define SLOT_MIXU "160(%[s])"
#define SLOT_U1ST "168(%[s])"
#define SLOT_AB "176(%[s])"
#define SLOT_ABC "192(%[s])"
#define SLOT_ONE "208(%[s])"
#define SLOT_CW53 "216(%[s])"
#define SLOT_CW64 "218(%[s])"
static_assert(offsetof(StepSlots, a) == 0 && offsetof(StepSlots, b) == 8 && offsetof(StepSlots, c) == 16 &&
              offsetof(StepSlots, d) == 24 && offsetof(StepSlots, zero) == 32);
static_assert(offsetof(StepSlots, sumSqX) == 40 && offsetof(StepSlots, sumSqY) == 48 &&
              offsetof(StepSlots, sumSqZ) == 56 && offsetof(StepSlots, sumXPlusU) == 64 &&
              offsetof(StepSlots, sumAbsXMinusU) == 72 && offsetof(StepSlots, sumYPlusU) == 80);
static_assert(offsetof(StepSlots, divisorX) == 88 && offsetof(StepSlots, divisorY) == 96 &&
              offsetof(StepSlots, divisorZ) == 104 && offsetof(StepSlots, divisorU) == 112 &&
              offsetof(StepSlots, selectedY) == 120 && offsetof(StepSlots, selectedZ) == 128);
static_assert(offsetof(StepSlots, fedXPlusU) == 136 && offsetof(StepSlots, fedXMinusU) == 144 &&
              offsetof(StepSlots, fedYPlusU) == 152 && offsetof(StepSlots, mixedU) == 160 &&
              offsetof(StepSlots, firstU) == 168 && offsetof(StepSlots, ab) == 176 && offsetof(StepSlots, abc) == 192);
static_assert(offsetof(StepSlots, one) == 208 && offsetof(StepSlots, control53) == 216 &&
              offsetof(StepSlots, control64) == 218);

// One group of the window: the terms x, y, z, u of one index.
struct Terms {
  double x, y, z, u;
};
static_assert(offsetof(Terms, x) == 0 && offsetof(Terms, y) == 8 && offsetof(Terms, z) == 16 &&
              offsetof(Terms, u) == 24 && sizeof(Terms) == 32);
// The window's terms: x[0] is TX0, two places back (w0); x[1] is TX1, the
// previous term (w1); x[2] is TX2, the new one (w2); and so for y, z and u.
#define TX0 "0(%[w0])"
#define TY0 "8(%[w0])"
#define TZ0 "16(%[w0])"
#define TU0 "24(%[w0])"
#define TX1 "0(%[w1])"
#define TY1 "8(%[w1])"
#define TZ1 "16(%[w1])"
#define TU1 "24(%[w1])"
#define TX2 "0(%[w2])"
#define TY2 "8(%[w2])"
#define TZ2 "16(%[w2])"
#define TU2 "24(%[w2])"

// The assembly text keeps one instruction group per line: not for clang-format.
// clang-format off
// Selections by address, without branches: a pick is an address register R
// and the binary64 it points to in an SSE register V. ucomisd sets CF, ZF and
// PF on an unordered result, so cmovbe (not greater) and cmovae (at least)
// keep the tie and NaN rules of max2 and min2. maxsd gives its destination
// only if that is greater, which is max2's value; min2 reads its value again
// from the address it picked, as minsd would differ on a NaN. The scratch
// register t holds the address of the challenger.
#define PICK(R, V, P) "leaq " P ", %[" R "]\n\tmovsd " P ", %%" V "\n\t"
// max2(pick, Q): the pick if it is greater, otherwise Q.
#define MAX_WITH(R, V, Q) \
  "ucomisd " Q ", %%" V "\n\tleaq " Q ", %[t]\n\tcmovbe %[t], %[" R "]\n\tmaxsd " Q ", %%" V "\n\t"
// min2(pick, Q): Q if the pick is at least Q, otherwise the pick.
#define MIN_WITH(R, V, Q) \
  "ucomisd " Q ", %%" V "\n\tleaq " Q ", %[t]\n\tcmovae %[t], %[" R "]\n\tmovsd (%[" R "]), %%" V "\n\t"
// The same against a second pick (R2, V2).
#define MAX_PICK(R, V, R2, V2) \
  "ucomisd %%" V2 ", %%" V "\n\tcmovbe %[" R2 "], %[" R "]\n\tmaxsd %%" V2 ", %%" V "\n\t"
#define MIN_PICK(R, V, R2, V2) \
  "ucomisd %%" V2 ", %%" V "\n\tcmovae %[" R2 "], %[" R "]\n\tmovsd (%[" R "]), %%" V "\n\t"

// F: the previous terms into the bank, every rounding a store (the sums are
// off the step's critical chain).
#define FEED_BANK \
  "fldl " TX1 "\n\tfmull " TX1 "\n\tfaddl " SLOT_SQX "\n\tfstpl " SLOT_SQX "\n\t" \
  "fldl " TY1 "\n\tfmull " TY1 "\n\tfaddl " SLOT_SQY "\n\tfstpl " SLOT_SQY "\n\t" \
  "fldl " TZ1 "\n\tfmull " TZ1 "\n\tfaddl " SLOT_SQZ "\n\tfstpl " SLOT_SQZ "\n\t" \
  "fldl " TX1 "\n\tfaddl " TU1 "\n\tfstpl " SLOT_FXPU "\n\t" \
  "fldl " TX1 "\n\tfsubl " TU1 "\n\tfstpl " SLOT_FXMU "\n\t" \
  "fldl " TY1 "\n\tfaddl " TU1 "\n\tfstpl " SLOT_FYPU "\n\t" \
  "fldl " SLOT_FXPU "\n\tfaddl " SLOT_XPU "\n\tfstpl " SLOT_XPU "\n\t" \
  "fldl " SLOT_FXMU "\n\tfabs\n\tfaddl " SLOT_AXU "\n\tfstpl " SLOT_AXU "\n\t" \
  "fldl " SLOT_FYPU "\n\tfaddl " SLOT_YPU "\n\tfstpl " SLOT_YPU "\n\t"

// One step. The x87 stack is empty before and after; every value that the
// statements store is a binary64 slot, read again as a memory operand. The
// comments name the statements in their order: F feeds the bank, X1 to X5
// make x[2], Y1 to Y5 y[2], Z1 to Z5 z[2], and U1 to U7 u[2] (U3 and U4 add
// to z[2]).
// Rewrites that give the same bits for every operand, NaNs and signed zeros
// included:
//   - t <- 0; t += P + Q as (0 + P) + Q, and t <- 0; t += P - Q as
//     P + (0 - Q), the 0.0 added to the operand that is ready first;
//   - u[2] <- 0; u[2] += abs(v) is abs(v), which is never -0;
//   - after its first statement z[2] is never -0, so the z[2] += 0.0 of Z2 is
//     nothing, and that of U4 only turns a zero into +0.
// max4(x[2], z[1], u[1], z[0]) is the same value in Y4 and Z4: one pick
// serves both, and u[2] after U1 is kept aside for U2 while U5 goes on.
inline void stepRoundingByStore(StepSlots* s, Terms* w0, Terms* w1, Terms* w2) {
  const void* pick0;
  const void* pick1;
  const void* pickMax;
  const void* scratch;
  __asm__ volatile(
      FEED_BANK

      // X1: x2 = ((0 + ((y0 + x0) + x1) * a) + b * y1
      "fldl " TY0 "\n\tfaddl " TX0 "\n\tfaddl " TX1 "\n\tfmull " SLOT_A "\n\tfaddl " SLOT_ZERO "\n\t"
      "fldl " SLOT_B "\n\tfmull " TY1 "\n\tfaddp\n\tfstpl " TX2 "\n\t"
      // X2: z1 >= u1 ? c * z1 : d * u1
      "movsd " TZ1 ", %%xmm0\n\tucomisd " TU1 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_D "\n\tfmull " TU1 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddl " TX2 "\n\tfstpl " TX2 "\n\t"
      // X3: x0 > y0 ? max3(x1, z1, u1) * a : min3(x0, z0, u1) * d
      "movsd " TX0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjbe 3f\n\t"
      PICK("p0", "xmm0", TX1) MAX_WITH("p0", "xmm0", TZ1) MAX_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_A "\n\tjmp 4f\n"
      "3:\n\t"
      PICK("p0", "xmm0", TX0) MIN_WITH("p0", "xmm0", TZ0) MIN_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_D "\n"
      "4:\n\tfaddl " TX2 "\n\tfstpl " TX2 "\n\t"
      // X4, X5: x2 /= (sumSqX + 1) + abs(min4(y1, z1, u1, y0))
      PICK("p0", "xmm0", TY1) MIN_WITH("p0", "xmm0", TZ1)
      PICK("p1", "xmm1", TU1) MIN_WITH("p1", "xmm1", TY0) MIN_PICK("p0", "xmm0", "p1", "xmm1")
      "fld1\n\tfaddl " SLOT_SQX "\n\tfldl (%[p0])\n\tfabs\n\tfaddp\n\tfstpl " SLOT_DIVX "\n\t"
      "fldl " TX2 "\n\tfdivl " SLOT_DIVX "\n\tfstpl " TX2 "\n\t"

      // Y1: y2 = ((y0 + y1) + x2) * b + (0 - b * x2)
      "fldl " SLOT_B "\n\tfmull " TX2 "\n\tfsubrl " SLOT_ZERO "\n\t"
      "fldl " TY0 "\n\tfaddl " TY1 "\n\tfaddl " TX2 "\n\tfmull " SLOT_B "\n\tfaddp\n\tfstpl " TY2 "\n\t"
      // Y2: x1 >= u1 ? c * z1 : d * u0
      "movsd " TX1 ", %%xmm0\n\tucomisd " TU1 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_D "\n\tfmull " TU0 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddl " TY2 "\n\tfstpl " TY2 "\n\t"
      // Y3: u0 > y0 ? min3(x1, z1, u1) * a : max3(x1, z1, u1) * c
      "movsd " TU0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjbe 3f\n\t"
      PICK("p0", "xmm0", TX1) MIN_WITH("p0", "xmm0", TZ1) MIN_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_A "\n\tjmp 4f\n"
      "3:\n\t"
      PICK("p0", "xmm0", TX1) MAX_WITH("p0", "xmm0", TZ1) MAX_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_C "\n"
      "4:\n\tfaddl " TY2 "\n\tfstpl " TY2 "\n\t"
      // Y4, Y5: y2 /= (sumSqY + 1) + abs(max4(x2, z1, u1, z0) + min4(x1, z1, u1, y0))
      PICK("pm", "xmm0", TX2) MAX_WITH("pm", "xmm0", TZ1)
      PICK("p1", "xmm1", TU1) MAX_WITH("p1", "xmm1", TZ0) MAX_PICK("pm", "xmm0", "p1", "xmm1")
      PICK("p0", "xmm0", TX1) MIN_WITH("p0", "xmm0", TZ1)
      PICK("p1", "xmm1", TU1) MIN_WITH("p1", "xmm1", TY0) MIN_PICK("p0", "xmm0", "p1", "xmm1")
      "fldl (%[pm])\n\tfaddl (%[p0])\n\tfstpl " SLOT_SELY "\n\t"
      "fld1\n\tfaddl " SLOT_SQY "\n\tfldl " SLOT_SELY "\n\tfabs\n\tfaddp\n\tfstpl " SLOT_DIVY "\n\t"
      "fldl " TY2 "\n\tfdivl " SLOT_DIVY "\n\tfstpl " TY2 "\n\t"

      // U1: firstU = abs(d * u1 + (a * b) * x1), stored before abs.
      "fldl " SLOT_D "\n\tfmull " TU1 "\n\tfldt " SLOT_AB "\n\tfmull " TX1 "\n\tfaddp\n\tfstpl " SLOT_MIXU "\n\t"
      "fldl " SLOT_MIXU "\n\tfabs\n\tfstpl " SLOT_U1ST "\n\t"

      // Z1: z2 = (z0 + y2) * c + (0 - b * z1)
      "fldl " SLOT_B "\n\tfmull " TZ1 "\n\tfsubrl " SLOT_ZERO "\n\t"
      "fldl " TZ0 "\n\tfaddl " TY2 "\n\tfmull " SLOT_C "\n\tfaddp\n\tfstpl " TZ2 "\n\t"
      // Z2: m = max2(x1, u1) in xmm1; the first case that holds.
      "movsd " SLOT_A ", %%xmm0\n\tucomisd " SLOT_B ", %%xmm0\n\tja 5f\n\t"
      "movsd " TX1 ", %%xmm1\n\tucomisd " TU1 ", %%xmm1\n\tja 1f\n\tmovsd " TU1 ", %%xmm1\n"
      "1:\n\tmovsd " SLOT_B ", %%xmm0\n\tucomisd %%xmm1, %%xmm0\n\tjbe 2f\n\t"
      "ucomisd " SLOT_A ", %%xmm1\n\tja 6f\n"
      "2:\n\tucomisd " SLOT_A ", %%xmm1\n\tjae 8f\n\t"
      "fldl " SLOT_AXU "\n\tjmp 7f\n"
      "5:\n\tfldl " SLOT_C "\n\tfmull " TU0 "\n\tjmp 7f\n"
      "6:\n\tfldl " SLOT_XPU "\n"
      "7:\n\tfaddl " TZ2 "\n\tfstpl " TZ2 "\n"
      "8:\n\t"
      // Z3: u0 >= y0 ? c * z1 : a * x1
      "movsd " TU0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_A "\n\tfmull " TX1 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddl " TZ2 "\n\tfstpl " TZ2 "\n\t"
      // Z4, Z5: z2 /= (sumSqZ + 1) + abs(max4(...) + min4(x1, y2, u1, y0))
      PICK("p0", "xmm0", TX1) MIN_WITH("p0", "xmm0", TY2)
      PICK("p1", "xmm1", TU1) MIN_WITH("p1", "xmm1", TY0) MIN_PICK("p0", "xmm0", "p1", "xmm1")
      "fldl (%[pm])\n\tfaddl (%[p0])\n\tfstpl " SLOT_SELZ "\n\t"
      "fld1\n\tfaddl " SLOT_SQZ "\n\tfldl " SLOT_SELZ "\n\tfabs\n\tfaddp\n\tfstpl " SLOT_DIVZ "\n\t"
      "fldl " TZ2 "\n\tfdivl " SLOT_DIVZ "\n\tfstpl " TZ2 "\n\t"

      // U5, U6, U7: u2 = (firstU + (u0 >= y0 ? c * z1 : a * x1)) / ((sumSqZ + 1) + abc)
      "movsd " TU0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_A "\n\tfmull " TX1 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddl " SLOT_U1ST "\n\tfstpl " TU2 "\n\t"
      "fld1\n\tfaddl " SLOT_SQZ "\n\tfldt " SLOT_ABC "\n\tfaddp\n\tfstpl " SLOT_DIVU "\n\t"
      "fldl " TU2 "\n\tfdivl " SLOT_DIVU "\n\tfstpl " TU2 "\n\t"

      // U2: m = max2(x2, firstU), its address in p0 and its value in xmm1.
      PICK("p0", "xmm1", TX2) MAX_WITH("p0", "xmm1", SLOT_U1ST)
      // U3: unless (b + u0) > u1, z2 += (d * u0) + a. The sum b + u0 stays
      // extended for both comparisons.
      "fldl " TU1 "\n\tfldl (%[p0])\n\tfldl " SLOT_B "\n\tfaddl " TU0 "\n\t"
      "fucomi %%st(2), %%st\n\tja 1f\n\t"
      "fldl " SLOT_D "\n\tfmull " TU0 "\n\tfaddl " SLOT_A "\n\tfaddl " TZ2 "\n\tfstpl " TZ2 "\n"
      // U4: (b + u0) > m and m > u1: sumYPlusU; m > u1: sumAbsXMinusU;
      // otherwise a zero becomes +0.
      "1:\n\tfucomip %%st(1), %%st\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tjbe 2f\n\t"
      "ucomisd " TU1 ", %%xmm1\n\tjbe 2f\n\t"
      "fldl " SLOT_YPU "\n\tjmp 3f\n"
      "2:\n\tucomisd " TU1 ", %%xmm1\n\tjbe 4f\n\t"
      "fldl " SLOT_AXU "\n"
      "3:\n\tfaddl " TZ2 "\n\tfstpl " TZ2 "\n\tjmp 5f\n"
      "4:\n\tmovq " TZ2 ", %[p1]\n\taddq %[p1], %[p1]\n\tjnz 5f\n\tmovq $0, " TZ2 "\n"
      "5:\n\t"
      : [p0] "=&r"(pick0), [p1] "=&r"(pick1), [pm] "=&r"(pickMax), [t] "=&r"(scratch)
      : [s] "r"(s), [w0] "r"(w0), [w1] "r"(w1), [w2] "r"(w2)
      : "cc", "memory", "xmm0", "xmm1", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

// In-register rounding. With the precision control at 53 bits, fmul by 1.0
// rounds st(0) to a 53-bit significand, to nearest even, as a store to
// binary64 does, but keeps the 15-bit exponent: the value is the store's
// whenever it is zero or its magnitude lies in [2^-1022, DBL_MAX]. Only that
// one multiply runs at 53 bits; a single rounding at 53 bits of an operation's
// exact result would differ from the 64-then-53 rounding of the store.
// The rounded value is then stored to its slot all the same, and that store
// tells what the check needs (see stepsInRegister below).
// The processor predicts the word each fldcw loads, per instruction address
// (a 32-entry table on Zen 3, indexed by a hash of address bits 0-11 and of
// the physical page): a miss costs some 170 cycles. So each fldcw loads one
// word only, and the sites sit in one 4 KiB page at offsets that keep every
// 53-bit site apart from every 64-bit site in that table: address bits
// a4 ^ a5 ^ a11 are 0 at a 53-bit site and 1 at a 64-bit one, in the low
// half of the page (ROUND_LOW: 64-byte line offsets 0 and 16) and in the
// high half (ROUND_HIGH: offsets 32 and 48).
#define ROUND_LOW \
  ".p2align 6\n\tfldcw " SLOT_CW53 "\n\tfmull " SLOT_ONE "\n\t.p2align 4\n\tfldcw " SLOT_CW64 "\n\t"
#define ROUND_HIGH \
  ".p2align 6\n\t.nops 32\n\tfldcw " SLOT_CW53 "\n\tfmull " SLOT_ONE "\n\t.p2align 4\n\tfldcw " SLOT_CW64 "\n\t"
// st(0) /= st(1) rounded, st(1) the divisor rounded: the quotient stays on
// the stack alone.
#define DIVIDE_BY_TOP "fxch\n\tfdiv %%st(1), %%st\n\tfstp %%st(1)\n\t"

// One step as stepRoundingByStore, the same operations in the same order
// on the same operands, with the values on the chain x[2] -> y[2] -> z[2]
// kept on the x87 stack between statements and rounded there; each is also
// stored to its slot. The roundings off that chain (the feed, u[2]) and the
// last rounding of z[2] stay stores. Operands of a few additions swap sides,
// which changes no bit without NaNs, and a step with a NaN is never kept.
inline void stepRoundingInRegister(StepSlots* s, Terms* w0, Terms* w1, Terms* w2) {
  const void* pick0;
  const void* pick1;
  const void* pickMax;
  const void* scratch;
  __asm__ volatile(
      FEED_BANK

      "jmp 0f\n\t.p2align 12\n0:\n\t"
      // X1
      "fldl " TY0 "\n\tfaddl " TX0 "\n\tfaddl " TX1 "\n\tfmull " SLOT_A "\n\tfaddl " SLOT_ZERO "\n\t"
      "fldl " SLOT_B "\n\tfmull " TY1 "\n\tfaddp\n\t" ROUND_LOW "fstl " TX2 "\n\t"
      // X2
      "movsd " TZ1 ", %%xmm0\n\tucomisd " TU1 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_D "\n\tfmull " TU1 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddp\n\t" ROUND_LOW "fstl " TX2 "\n\t"
      // X3
      "movsd " TX0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjbe 3f\n\t"
      PICK("p0", "xmm0", TX1) MAX_WITH("p0", "xmm0", TZ1) MAX_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_A "\n\tjmp 4f\n"
      "3:\n\t"
      PICK("p0", "xmm0", TX0) MIN_WITH("p0", "xmm0", TZ0) MIN_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_D "\n"
      "4:\n\tfaddp\n\t" ROUND_LOW "fstl " TX2 "\n\t"
      // X4, X5
      PICK("p0", "xmm0", TY1) MIN_WITH("p0", "xmm0", TZ1)
      PICK("p1", "xmm1", TU1) MIN_WITH("p1", "xmm1", TY0) MIN_PICK("p0", "xmm0", "p1", "xmm1")
      "fld1\n\tfaddl " SLOT_SQX "\n\tfldl (%[p0])\n\tfabs\n\tfaddp\n\t" ROUND_LOW "fstl " SLOT_DIVX "\n\t"
      DIVIDE_BY_TOP ROUND_LOW "fstl " TX2 "\n\t"

      // Y1
      "fldl " SLOT_B "\n\tfmul %%st(1), %%st\n\tfsubrl " SLOT_ZERO "\n\t"
      "fldl " TY0 "\n\tfaddl " TY1 "\n\tfadd %%st(2), %%st\n\tfmull " SLOT_B "\n\tfaddp\n\tfstp %%st(1)\n\t"
      ROUND_LOW "fstl " TY2 "\n\t"
      // Y2
      "movsd " TX1 ", %%xmm0\n\tucomisd " TU1 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_D "\n\tfmull " TU0 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddp\n\t" ROUND_LOW "fstl " TY2 "\n\t"
      // Y3
      "movsd " TU0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjbe 3f\n\t"
      PICK("p0", "xmm0", TX1) MIN_WITH("p0", "xmm0", TZ1) MIN_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_A "\n\tjmp 4f\n"
      "3:\n\t"
      PICK("p0", "xmm0", TX1) MAX_WITH("p0", "xmm0", TZ1) MAX_WITH("p0", "xmm0", TU1)
      "fldl (%[p0])\n\tfmull " SLOT_C "\n"
      "4:\n\tfaddp\n\t" ROUND_LOW "fstl " TY2 "\n\t"
      // The high half of the page.
      "jmp 9f\n\t.p2align 11\n9:\n\t"
      // Y4, Y5
      PICK("pm", "xmm0", TX2) MAX_WITH("pm", "xmm0", TZ1)
      PICK("p1", "xmm1", TU1) MAX_WITH("p1", "xmm1", TZ0) MAX_PICK("pm", "xmm0", "p1", "xmm1")
      PICK("p0", "xmm0", TX1) MIN_WITH("p0", "xmm0", TZ1)
      PICK("p1", "xmm1", TU1) MIN_WITH("p1", "xmm1", TY0) MIN_PICK("p0", "xmm0", "p1", "xmm1")
      "fldl (%[pm])\n\tfaddl (%[p0])\n\t" ROUND_HIGH "fstl " SLOT_SELY "\n\t"
      "fabs\n\tfld1\n\tfaddl " SLOT_SQY "\n\tfaddp\n\t" ROUND_HIGH "fstl " SLOT_DIVY "\n\t"
      DIVIDE_BY_TOP ROUND_HIGH "fstl " TY2 "\n\t"

      // U1, y[2] below on the stack.
      "fldl " SLOT_D "\n\tfmull " TU1 "\n\tfldt " SLOT_AB "\n\tfmull " TX1 "\n\tfaddp\n\tfstpl " SLOT_MIXU "\n\t"
      "fldl " SLOT_MIXU "\n\tfabs\n\tfstpl " SLOT_U1ST "\n\t"

      // Z1
      "fldl " TZ0 "\n\tfaddp\n\tfmull " SLOT_C "\n\t"
      "fldl " SLOT_B "\n\tfmull " TZ1 "\n\tfsubrl " SLOT_ZERO "\n\tfaddp\n\t" ROUND_HIGH "fstl " TZ2 "\n\t"
      // Z2
      "movsd " SLOT_A ", %%xmm0\n\tucomisd " SLOT_B ", %%xmm0\n\tja 5f\n\t"
      "movsd " TX1 ", %%xmm1\n\tucomisd " TU1 ", %%xmm1\n\tja 1f\n\tmovsd " TU1 ", %%xmm1\n"
      "1:\n\tmovsd " SLOT_B ", %%xmm0\n\tucomisd %%xmm1, %%xmm0\n\tjbe 2f\n\t"
      "ucomisd " SLOT_A ", %%xmm1\n\tja 6f\n"
      "2:\n\tucomisd " SLOT_A ", %%xmm1\n\tjae 8f\n\t"
      "fldl " SLOT_AXU "\n\tjmp 7f\n"
      "5:\n\tfldl " SLOT_C "\n\tfmull " TU0 "\n\tjmp 7f\n"
      "6:\n\tfldl " SLOT_XPU "\n"
      "7:\n\tfaddp\n\t" ROUND_HIGH "fstl " TZ2 "\n"
      "8:\n\t"
      // Z3
      "movsd " TU0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_A "\n\tfmull " TX1 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddp\n\t" ROUND_HIGH "fstl " TZ2 "\n\t"
      // Z4, Z5
      PICK("p0", "xmm0", TX1) MIN_WITH("p0", "xmm0", TY2)
      PICK("p1", "xmm1", TU1) MIN_WITH("p1", "xmm1", TY0) MIN_PICK("p0", "xmm0", "p1", "xmm1")
      "fldl (%[pm])\n\tfaddl (%[p0])\n\t" ROUND_HIGH "fstl " SLOT_SELZ "\n\t"
      "fabs\n\tfld1\n\tfaddl " SLOT_SQZ "\n\tfaddp\n\t" ROUND_HIGH "fstl " SLOT_DIVZ "\n\t"
      DIVIDE_BY_TOP ROUND_HIGH "fstl " TZ2 "\n\t"

      // U5, U6, U7: u2 = (firstU + (u0 >= y0 ? c * z1 : a * x1)) / ((sumSqZ + 1) + abc)
      "movsd " TU0 ", %%xmm0\n\tucomisd " TY0 ", %%xmm0\n\tjae 1f\n\t"
      "fldl " SLOT_A "\n\tfmull " TX1 "\n\tjmp 2f\n"
      "1:\n\tfldl " SLOT_C "\n\tfmull " TZ1 "\n"
      "2:\n\tfaddl " SLOT_U1ST "\n\tfstpl " TU2 "\n\t"
      "fld1\n\tfaddl " SLOT_SQZ "\n\tfldt " SLOT_ABC "\n\tfaddp\n\tfstpl " SLOT_DIVU "\n\t"
      "fldl " TU2 "\n\tfdivl " SLOT_DIVU "\n\tfstpl " TU2 "\n\t"

      // U2: m = max2(x2, firstU), its address in p0 and its value in xmm1.
      PICK("p0", "xmm1", TX2) MAX_WITH("p0", "xmm1", SLOT_U1ST)
      // U3, U4 as by store, z[2] at the bottom of the stack.
      "fldl " TU1 "\n\tfldl (%[p0])\n\tfldl " SLOT_B "\n\tfaddl " TU0 "\n\t"
      "fucomi %%st(2), %%st\n\tja 1f\n\t"
      "fldl " SLOT_D "\n\tfmull " TU0 "\n\tfaddl " SLOT_A "\n\tfadd %%st(4), %%st\n\t"
      ROUND_HIGH "fstl " TZ2 "\n\tfstp %%st(4)\n"
      "1:\n\tfucomip %%st(1), %%st\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tjbe 2f\n\t"
      "ucomisd " TU1 ", %%xmm1\n\tjbe 2f\n\t"
      "fldl " SLOT_YPU "\n\tjmp 3f\n"
      "2:\n\tucomisd " TU1 ", %%xmm1\n\tjbe 4f\n\t"
      "fldl " SLOT_AXU "\n"
      "3:\n\tfaddp\n\tfstpl " TZ2 "\n\tjmp 5f\n"
      "4:\n\tfstpl " TZ2 "\n\tmovq " TZ2 ", %[p1]\n\taddq %[p1], %[p1]\n\tjnz 5f\n\tmovq $0, " TZ2 "\n"
      "5:\n\t"
      : [p0] "=&r"(pick0), [p1] "=&r"(pick1), [pm] "=&r"(pickMax), [t] "=&r"(scratch)
      : [s] "r"(s), [w0] "r"(w0), [w1] "r"(w1), [w2] "r"(w2)
      : "cc", "memory", "xmm0", "xmm1", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
// clang-format on

// The window, rotated by pointer: older is two places back, previous the
// last term, fresh the one a step writes.
struct Window {
  Terms terms[3];
  Terms* older;
  Terms* previous;
  Terms* fresh;

  void rotate() {
    Terms* const reused = older;
    older = previous;
    previous = fresh;
    fresh = reused;
  }
};

// What a block of steps changes: the window's two read groups, the pointers
// and the sums. The other slots are written before they are read in a step.
struct BlockStart {
  Terms older, previous;
  Terms *olderAt, *previousAt, *freshAt;
  double sums[6];

  BlockStart(const Window& w, const StepSlots& s)
      : older(*w.older),
        previous(*w.previous),
        olderAt(w.older),
        previousAt(w.previous),
        freshAt(w.fresh),
        sums{s.sumSqX, s.sumSqY, s.sumSqZ, s.sumXPlusU, s.sumAbsXMinusU, s.sumYPlusU} {}

  void restore(Window& w, StepSlots& s) const {
    w.older = olderAt;
    w.previous = previousAt;
    w.fresh = freshAt;
    *w.older = older;
    *w.previous = previous;
    s.sumSqX = sums[0];
    s.sumSqY = sums[1];
    s.sumSqZ = sums[2];
    s.sumXPlusU = sums[3];
    s.sumAbsXMinusU = sums[4];
    s.sumYPlusU = sums[5];
  }
};

bool zeroOrNormal(double v) { return v == 0.0 || std::isnormal(v); }

// Every binary64 a step reads is zero or normal: then no NaN or infinity
// can appear in a step without an exception flag.
bool stepInputsInRange(const Window& w, const StepSlots& s) {
  const double values[] = {s.a,           s.b,           s.c,
                           s.d,           s.sumSqX,      s.sumSqY,
                           s.sumSqZ,      s.sumXPlusU,   s.sumAbsXMinusU,
                           s.sumYPlusU,   w.older->x,    w.older->y,
                           w.older->z,    w.older->u,    w.previous->x,
                           w.previous->y, w.previous->z, w.previous->u};
  bool inRange = true;
  for (double v : values) {
    inRange &= zeroOrNormal(v);
  }
  return inRange;
}

inline void clearX87Exceptions() { __asm__ volatile("fnclex" : : : "memory"); }

inline std::uint16_t x87StatusWord() {
  std::uint16_t status = 0;
  __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
  return status;
}

// Invalid operation, denormal operand, zero divide, overflow, underflow.
constexpr std::uint16_t x87OutOfRangeFlags = 0x001F;
constexpr std::int32_t stepsPerBlock = 128;
// After a block had to be done again, the next ones go by store at once.
constexpr int blocksByStoreAfterRedo = 16;

#if RECURRENCE_X87_SLOW_IN_REGISTER
// Benchmarks and tests of the choice only: an in-register path as slow as on
// a processor whose prediction of the loaded word misses, made by one fldcw
// site that loads the two words in turn, four loads a step. It ends on the
// 64-bit word and raises no flag.
[[gnu::noinline]] void unpredictablePrecisionSwitches(const StepSlots& s, std::int32_t count) {
  const std::uint16_t words[2] = {s.control53, s.control64};
  for (std::int32_t i = 0; i < 4 * count; ++i) {
    __asm__ volatile("fldcw %0" : : "m"(words[i & 1]) : "memory");
  }
}
#endif

// A block of count steps with in-register rounding, checked at its end.
// It is kept when every binary64 it started from is zero or normal and no
// exception flag came up: a rounded value outside [2^-1022, DBL_MAX] other
// than 0 raises overflow or, stored inexactly, underflow (tininess is
// detected before rounding, so one that the store rounds up to 2^-1022
// counts too), and a NaN or an infinity can only come from those inputs, an
// invalid operation, a zero divide or an overflow. A tiny value the store
// keeps exactly is the store's value of the unrounded result as well (its
// distance to it is under half a 53-bit ulp, below half the subnormal
// spacing), and an x87 load of it raises the denormal flag. A block that is
// not kept returns false with the window and the sums as at its start, to be
// done again by store. Not inlined: the in-register step's code, and so its
// fldcw sites, exist once.
[[gnu::noinline]] bool inRegisterBlock(Window& w, StepSlots& s, std::int32_t count) {
  const BlockStart start(w, s);
  clearX87Exceptions();
  for (std::int32_t i = 0; i < count; ++i) {
    stepRoundingInRegister(&s, w.older, w.previous, w.fresh);
    w.rotate();
  }
#if RECURRENCE_X87_SLOW_IN_REGISTER
  unpredictablePrecisionSwitches(s, count);
#endif
  if ((x87StatusWord() & x87OutOfRangeFlags) == 0) {
    return true;
  }
  start.restore(w, s);
  return false;
}

void storeBlock(Window& w, StepSlots& s, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    stepRoundingByStore(&s, w.older, w.previous, w.fresh);
    w.rotate();
  }
}

// Steps 2..n-1 in blocks, each in the register (inRegisterBlock) when the
// choice asks for it and the block may be, else by store. After a block had
// to be done again, the next blocksByStoreAfterRedo go by store at once.
// The choice's trial blocks are timed with the time-stamp counter; a block
// done again is timed by its store run.
void stepsInRegister(Window& w, StepSlots& s, std::int32_t n, RoundingPathChoice& choice) {
  std::int32_t k = 2;
  int blocksByStore = 0;
  while (k < n) {
    const std::int32_t count = n - k < stepsPerBlock ? n - k : stepsPerBlock;
    const bool timed = choice.timing() && count == stepsPerBlock;
    k += count;
    if (choice.next() == RoundingPath::inRegister && blocksByStore == 0 && stepInputsInRange(w, s)) {
      const std::uint64_t begin = timed ? __rdtsc() : 0;
      if (inRegisterBlock(w, s, count)) {
        if (timed) {
          choice.record(RoundingPath::inRegister, __rdtsc() - begin);
        }
        continue;
      }
      blocksByStore = blocksByStoreAfterRedo;
    } else if (blocksByStore > 0) {
      --blocksByStore;
    }
    const std::uint64_t begin = timed ? __rdtsc() : 0;
    storeBlock(w, s, count);
    if (timed) {
      choice.record(RoundingPath::byStore, __rdtsc() - begin);
    }
  }
}

// How a case rounds: always by store, in the register with the store where
// a block needs it, or in the register or by store as the first blocks'
// times say (RoundingPathChoice).
enum class Rounding : std::uint8_t { byStore, inRegister, chosen };

template <Rounding rounding>
KernelResult runCase(AccumulatorBank& bank, const CaseRecord& record) {
  prepareX87ForExtended();
  using E = HardwareExtended;
  bank.feedWidenedTerms(E(record.x0), E(record.y0), E(record.z0), E(record.u0));
  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  if (record.n == 2) {
    return KernelResult{record.x1, record.y1, record.z1, record.u1};
  }
  Window w{{{record.x0, record.y0, record.z0, record.u0},
            {record.x1, record.y1, record.z1, record.u1},
            {record.x1, record.y1, record.z1, record.u1}},
           nullptr,
           nullptr,
           nullptr};
  w.older = &w.terms[0];
  w.previous = &w.terms[1];
  w.fresh = &w.terms[2];
  const long double a = record.a, b = record.b, c = record.c;
  const std::uint16_t control64 = x87ControlWord();
  const auto control53 = static_cast<std::uint16_t>((control64 & ~0x0300) | 0x0200);
  StepSlots slots{record.a,
                  record.b,
                  record.c,
                  record.d,
                  0.0,
                  bank.sumSqX,
                  bank.sumSqY,
                  bank.sumSqZ,
                  bank.sumXPlusU,
                  bank.sumAbsXMinusU,
                  bank.sumYPlusU,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  0.0,
                  a * b,
                  (a + b) + c,
                  1.0,
                  control53,
                  control64};
  if constexpr (rounding == Rounding::byStore) {
    storeBlock(w, slots, record.n - 2);
  } else {
    // Without a choice, a case counts as too short to choose.
    RoundingPathChoice choice(rounding == Rounding::chosen ? record.n - std::int64_t{2} : 0);
    stepsInRegister(w, slots, record.n, choice);
  }
  bank.sumSqX = slots.sumSqX;
  bank.sumSqY = slots.sumSqY;
  bank.sumSqZ = slots.sumSqZ;
  bank.sumXPlusU = slots.sumXPlusU;
  bank.sumAbsXMinusU = slots.sumAbsXMinusU;
  bank.sumYPlusU = slots.sumYPlusU;
  return KernelResult{w.previous->x, w.previous->y, w.previous->z, w.previous->u};
}

}  // namespace

KernelResult runCaseOnX87RoundingByStore(AccumulatorBank& bank, const CaseRecord& record) {
  return runCase<Rounding::byStore>(bank, record);
}

KernelResult runCaseOnX87RoundingInRegister(AccumulatorBank& bank, const CaseRecord& record) {
  return runCase<Rounding::inRegister>(bank, record);
}

KernelResult runCaseOnX87ChoosingRounding(AccumulatorBank& bank, const CaseRecord& record) {
  return runCase<Rounding::chosen>(bank, record);
}

KernelResult runCaseOnX87(AccumulatorBank& bank, const CaseRecord& record) {
#if RECURRENCE_X87_STORE_ROUNDING
  return runCaseOnX87RoundingByStore(bank, record);
#elif RECURRENCE_X87_NO_ROUNDING_CHOICE
  return runCaseOnX87RoundingInRegister(bank, record);
#else
  return runCaseOnX87ChoosingRounding(bank, record);
#endif
}

}  // namespace kernel
#endif
