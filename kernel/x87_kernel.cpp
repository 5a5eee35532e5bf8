#include "kernel/x87_kernel.h"

#if RECURRENCE_HAS_X87_EXTENDED
#include <cstddef>
#include <cstdint>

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
inline void stepOnX87(StepSlots* s, Terms* w0, Terms* w1, Terms* w2) {
  const void* pick0;
  const void* pick1;
  const void* pickMax;
  const void* scratch;
  __asm__ volatile(
      // F: the previous terms into the bank.
      "fldl " TX1 "\n\tfmull " TX1 "\n\tfaddl " SLOT_SQX "\n\tfstpl " SLOT_SQX "\n\t"
      "fldl " TY1 "\n\tfmull " TY1 "\n\tfaddl " SLOT_SQY "\n\tfstpl " SLOT_SQY "\n\t"
      "fldl " TZ1 "\n\tfmull " TZ1 "\n\tfaddl " SLOT_SQZ "\n\tfstpl " SLOT_SQZ "\n\t"
      "fldl " TX1 "\n\tfaddl " TU1 "\n\tfstpl " SLOT_FXPU "\n\t"
      "fldl " TX1 "\n\tfsubl " TU1 "\n\tfstpl " SLOT_FXMU "\n\t"
      "fldl " TY1 "\n\tfaddl " TU1 "\n\tfstpl " SLOT_FYPU "\n\t"
      "fldl " SLOT_FXPU "\n\tfaddl " SLOT_XPU "\n\tfstpl " SLOT_XPU "\n\t"
      "fldl " SLOT_FXMU "\n\tfabs\n\tfaddl " SLOT_AXU "\n\tfstpl " SLOT_AXU "\n\t"
      "fldl " SLOT_FYPU "\n\tfaddl " SLOT_YPU "\n\tfstpl " SLOT_YPU "\n\t"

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

}  // namespace

KernelResult runCaseOnX87(AccumulatorBank& bank, const CaseRecord& record) {
  prepareX87ForExtended();
  using E = HardwareExtended;
  bank.feedWidenedTerms(E(record.x0), E(record.y0), E(record.z0), E(record.u0));
  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  if (record.n == 2) {
    return KernelResult{record.x1, record.y1, record.z1, record.u1};
  }
  Terms window[3] = {{record.x0, record.y0, record.z0, record.u0},
                     {record.x1, record.y1, record.z1, record.u1},
                     {record.x1, record.y1, record.z1, record.u1}};
  Terms* older = &window[0];
  Terms* previous = &window[1];
  Terms* fresh = &window[2];
  const long double a = record.a, b = record.b, c = record.c;
  StepSlots slots{record.a, record.b, record.c, record.d, 0.0,
                  bank.sumSqX, bank.sumSqY, bank.sumSqZ, bank.sumXPlusU, bank.sumAbsXMinusU, bank.sumYPlusU,
                  0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                  a * b, (a + b) + c};
  for (std::int32_t k = 2; k < record.n; ++k) {
    stepOnX87(&slots, older, previous, fresh);
    Terms* const reused = older;
    older = previous;
    previous = fresh;
    fresh = reused;
  }
  bank.sumSqX = slots.sumSqX;
  bank.sumSqY = slots.sumSqY;
  bank.sumSqZ = slots.sumSqZ;
  bank.sumXPlusU = slots.sumXPlusU;
  bank.sumAbsXMinusU = slots.sumAbsXMinusU;
  bank.sumYPlusU = slots.sumYPlusU;
  return KernelResult{previous->x, previous->y, previous->z, previous->u};
}

}  // namespace kernel
#endif
