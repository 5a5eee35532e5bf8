#include "kernel/x87_kernel.h"

#include "kernel/portable_step.h"
#include "kernel/step_statements.h"

#if RECURRENCE_HAS_X87_EXTENDED
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <x86intrin.h>

#include "kernel/rounding_path_choice.h"
#include "kernel/step_trace.h"
#include "kernel/x87_places.h"
#include "kernel/x87_step_slots.h"

namespace kernel {
namespace {

using arithmetic::HardwareExtended;
using arithmetic::prepareX87ForExtended;
using arithmetic::x87ControlWord;

using x87::StepSlots;
using x87::Terms;

// The places of step_statements.h in the assembly text, X87_PLACE_ and for a
// pick X87_PICK_ and X87_VALUE_, and the slots of the in-register rounding
// itself, X87_SLOT_: made by the build from the compiler's offsets
// (x87_places.cpp). The second pair of pickMax4 and pickMin4 is the x87's own
// pick, in m's registers.
#ifndef X87_SLOT_control64
#error "x87_places.h holds no places: see cmake/x87_places.cmake"
#endif
#define X87_PICK_pair "p1"
#define X87_VALUE_pair "xmm1"
#define X87_P(P) X87_PLACE_##P

// The assembly text keeps one instruction group per line: not for clang-format.
// clang-format off
// Selections by address, without branches: a pick is an address register
// and the binary64 it points to in an SSE register. ucomisd sets CF, ZF and
// PF on an unordered result, so cmovbe (not greater) and cmovae (at least)
// keep the tie and NaN rules of max2 and min2. maxsd gives its destination
// only if that is greater, which is max2's value; min2 reads its value again
// from the address it picked, as minsd would differ on a NaN. The scratch
// register t holds the address of the challenger.
#define PICK(R, P) "leaq " P ", %[" X87_PICK_##R "]\n\tmovsd " P ", %%" X87_VALUE_##R "\n\t"
// max2(pick, Q): the pick if it is greater, otherwise Q.
#define MAX_WITH(R, Q)                                                                                \
  "ucomisd " Q ", %%" X87_VALUE_##R "\n\tleaq " Q ", %[t]\n\tcmovbe %[t], %[" X87_PICK_##R "]\n\t" \
  "maxsd " Q ", %%" X87_VALUE_##R "\n\t"
// min2(pick, Q): Q if the pick is at least Q, otherwise the pick.
#define MIN_WITH(R, Q)                                                                                \
  "ucomisd " Q ", %%" X87_VALUE_##R "\n\tleaq " Q ", %[t]\n\tcmovae %[t], %[" X87_PICK_##R "]\n\t" \
  "movsd (%[" X87_PICK_##R "]), %%" X87_VALUE_##R "\n\t"
// The same against the second pair's pick.
#define MAX_WITH_PAIR(R)                                                                                   \
  "ucomisd %%" X87_VALUE_pair ", %%" X87_VALUE_##R "\n\tcmovbe %[" X87_PICK_pair "], %[" X87_PICK_##R "]\n\t" \
  "maxsd %%" X87_VALUE_pair ", %%" X87_VALUE_##R "\n\t"
#define MIN_WITH_PAIR(R)                                                                                   \
  "ucomisd %%" X87_VALUE_pair ", %%" X87_VALUE_##R "\n\tcmovae %[" X87_PICK_pair "], %[" X87_PICK_##R "]\n\t" \
  "movsd (%[" X87_PICK_##R "]), %%" X87_VALUE_##R "\n\t"

// In-register rounding. With the precision control at 53 bits, fmul by 1.0
// rounds st(0) to a 53-bit significand, to nearest even, as a store to
// binary64 does, but keeps the 15-bit exponent: the value is the store's
// whenever it is zero or its magnitude lies in [2^-1022, DBL_MAX]. Only that
// one multiply runs at 53 bits; a single rounding at 53 bits of an operation's
// exact result would differ from the 64-then-53 rounding of the store.
// The rounded value is then stored to its slot all the same, and that store
// tells what the check needs (see inRegisterBlock below).
// The processor predicts the word each fldcw loads, per instruction address
// (a 32-entry table on Zen 3, indexed by a hash of address bits 0-11 and of
// the physical page): a miss costs some 170 cycles. So each fldcw loads one
// word only, and the sites sit in one 4 KiB page at offsets that keep every
// 53-bit site apart from every 64-bit site in that table: address bits
// a4 ^ a5 ^ a11 are 0 at a 53-bit site and 1 at a 64-bit one, in the first
// half of the page (ROUND_IN_FIRST_HALF_OF_PAGE: 64-byte line offsets 0 and
// 16) and in the second (ROUND_IN_SECOND_HALF_OF_PAGE: offsets 32 and 48).
#define ROUND_IN_FIRST_HALF_OF_PAGE \
  ".p2align 6\n\tfldcw " X87_SLOT_control53 "\n\tfmull " X87_SLOT_one "\n\t.p2align 4\n\tfldcw " X87_SLOT_control64 "\n\t"
#define ROUND_IN_SECOND_HALF_OF_PAGE \
  ".p2align 6\n\t.nops 32\n\tfldcw " X87_SLOT_control53 "\n\tfmull " X87_SLOT_one "\n\t.p2align 4\n\tfldcw " X87_SLOT_control64 "\n\t"

// A form is its three endings: the rounding that keeps the value on the
// stack, the divisor's rounding and the divide by it. By store, the rounding
// is a store and a reload, and the divisor is popped as it is stored and the
// divide reads it from memory; in the register (in the first or the second
// half of the page), the value is stored to its slot all the same, the
// divisor stays below and the divide is st(1) / st, the quotient left alone.
#define X87_KEEP_BY_STORE(S) "fstpl " S "\n\tfldl " S "\n\t"
#define X87_DIVISOR_BY_STORE(D) "fstpl " D "\n\t"
#define X87_DIVIDE_BY_STORE(D) "fdivl " D "\n\t"
#define X87_KEEP_IN_FIRST_HALF(S) ROUND_IN_FIRST_HALF_OF_PAGE "fstl " S "\n\t"
#define X87_KEEP_IN_SECOND_HALF(S) ROUND_IN_SECOND_HALF_OF_PAGE "fstl " S "\n\t"
#define X87_DIVIDE_BY_TOP(D) "fxch\n\tfdiv %%st(1), %%st\n\tfstp %%st(1)\n\t"
#define X87_BY_STORE(op, ...) \
  X87_##op(X87_KEEP_BY_STORE, X87_DIVISOR_BY_STORE, X87_DIVIDE_BY_STORE __VA_OPT__(, ) __VA_ARGS__)
#define X87_IN_FIRST_HALF(op, ...) \
  X87_##op(X87_KEEP_IN_FIRST_HALF, X87_KEEP_IN_FIRST_HALF, X87_DIVIDE_BY_TOP __VA_OPT__(, ) __VA_ARGS__)
#define X87_IN_SECOND_HALF(op, ...) \
  X87_##op(X87_KEEP_IN_SECOND_HALF, X87_KEEP_IN_SECOND_HALF, X87_DIVIDE_BY_TOP __VA_OPT__(, ) __VA_ARGS__)
// The trace points: nothing, or in the traced forms the value copied to the
// next entry of trace (the points come in the order of TracePoint).
#define X87_NO_TRACE(statement, value)
#define X87_TRACE(statement, value) \
  "movsd " X87_P(value) ", %%xmm2\n\tmovsd %%xmm2, (%[trace])\n\tleaq 8(%[trace]), %[trace]\n\t"

// The operations, each given its form's endings (keep, divisor, divide).
#define X87_load(keep, divisor, divide, P) "fldl " X87_P(P) "\n\t"
#define X87_loadWide(keep, divisor, divide, P) "fldt " X87_P(P) "\n\t"
#define X87_loadOne(keep, divisor, divide) "fld1\n\t"
#define X87_product(keep, divisor, divide, P, Q) "fldl " X87_P(P) "\n\tfmull " X87_P(Q) "\n\t"
#define X87_add(keep, divisor, divide, P) "faddl " X87_P(P) "\n\t"
#define X87_multiply(keep, divisor, divide, P) "fmull " X87_P(P) "\n\t"
#define X87_subtractFrom(keep, divisor, divide, P) "fsubrl " X87_P(P) "\n\t"
#define X87_addBelow(keep, divisor, divide, k) "fadd %%st(" #k "), %%st\n\t"
#define X87_multiplyByBelow(keep, divisor, divide, k) "fmul %%st(" #k "), %%st\n\t"
#define X87_addPop(keep, divisor, divide) "faddp\n\t"
#define X87_abs(keep, divisor, divide) "fabs\n\t"
#define X87_drop(keep, divisor, divide) "fstp %%st(0)\n\t"
#define X87_dropBelow(keep, divisor, divide) "fstp %%st(1)\n\t"
#define X87_replaceBelow(keep, divisor, divide, k) "fstp %%st(" #k ")\n\t"
#define X87_addPopRoundKeep(keep, divisor, divide, S) "faddp\n\t" keep(X87_P(S))
#define X87_addRoundKeep(keep, divisor, divide, P, S) "faddl " X87_P(P) "\n\t" keep(X87_P(S))
#define X87_addPopRoundDivisor(keep, divisor, divide, D) "faddp\n\t" divisor(X87_P(D))
#define X87_divideRoundKeep(keep, divisor, divide, D, S) divide(X87_P(D)) keep(X87_P(S))
#define X87_roundKeep(keep, divisor, divide, S) keep(X87_P(S))
#define X87_accumulate(keep, divisor, divide, S) "faddl " X87_P(S) "\n\tfstpl " X87_P(S) "\n\t"
#define X87_addRoundPop(keep, divisor, divide, P, S) "faddl " X87_P(P) "\n\tfstpl " X87_P(S) "\n\t"
#define X87_subtractRoundPop(keep, divisor, divide, P, S) "fsubl " X87_P(P) "\n\tfstpl " X87_P(S) "\n\t"
#define X87_divideRoundPop(keep, divisor, divide, P, S) "fdivl " X87_P(P) "\n\tfstpl " X87_P(S) "\n\t"
#define X87_addPopRoundPop(keep, divisor, divide, S) "faddp\n\tfstpl " X87_P(S) "\n\t"
#define X87_storeExactPop(keep, divisor, divide, S) "fstpl " X87_P(S) "\n\t"
// The stored bits shifted left by one are zero for +0 and -0 alone.
#define X87_addZeroRoundPop(keep, divisor, divide, S) \
  "fstpl " X87_P(S) "\n\tmovq " X87_P(S) ", %[t]\n\taddq %[t], %[t]\n\tjnz 1f\n\tmovq $0, " X87_P(S) "\n1:\n\t"
// The arms of a two-armed statement: the first runs when the comparison holds.
#define X87_ifAtLeast(keep, divisor, divide, P, Q) "movsd " X87_P(P) ", %%xmm0\n\tucomisd " X87_P(Q) ", %%xmm0\n\tjb 1f\n\t"
#define X87_ifAbove(keep, divisor, divide, P, Q) "movsd " X87_P(P) ", %%xmm0\n\tucomisd " X87_P(Q) ", %%xmm0\n\tjbe 1f\n\t"
#define X87_otherwise(keep, divisor, divide) "jmp 2f\n1:\n\t"
#define X87_endIf(keep, divisor, divide) "2:\n\t"
#define X87_compare(keep, divisor, divide, P, Q) "movsd " X87_P(P) ", %%xmm0\n\tucomisd " X87_P(Q) ", %%xmm0\n\t"
#define X87_comparePick(keep, divisor, divide, R, Q) "ucomisd " X87_P(Q) ", %%" X87_VALUE_##R "\n\t"
#define X87_compareToPick(keep, divisor, divide, P, R) "movsd " X87_P(P) ", %%xmm0\n\tucomisd %%" X87_VALUE_##R ", %%xmm0\n\t"
#define X87_compareTopBelow(keep, divisor, divide, k) "fucomi %%st(" #k "), %%st\n\t"
#define X87_compareTopBelowPop(keep, divisor, divide, k) "fucomip %%st(" #k "), %%st\n\t"
#define X87_jumpIfAbove(keep, divisor, divide, ID, L) "ja " #L "f\n\t"
#define X87_jumpIfNotAbove(keep, divisor, divide, ID, L) "jbe " #L "f\n\t"
#define X87_jumpIfAtLeast(keep, divisor, divide, ID, L) "jae " #L "f\n\t"
#define X87_jump(keep, divisor, divide, ID, L) "jmp " #L "f\n"
#define X87_label(keep, divisor, divide, ID, L) #L ":\n\t"
#define X87_pickMax2(keep, divisor, divide, R, P, Q) PICK(R, X87_P(P)) MAX_WITH(R, X87_P(Q))
#define X87_pickMax3(keep, divisor, divide, R, P, Q, Q2) PICK(R, X87_P(P)) MAX_WITH(R, X87_P(Q)) MAX_WITH(R, X87_P(Q2))
#define X87_pickMin3(keep, divisor, divide, R, P, Q, Q2) PICK(R, X87_P(P)) MIN_WITH(R, X87_P(Q)) MIN_WITH(R, X87_P(Q2))
#define X87_pickMax4(keep, divisor, divide, R, P, Q, Q2, Q3) \
  PICK(R, X87_P(P)) MAX_WITH(R, X87_P(Q)) PICK(pair, X87_P(Q2)) MAX_WITH(pair, X87_P(Q3)) MAX_WITH_PAIR(R)
#define X87_pickMin4(keep, divisor, divide, R, P, Q, Q2, Q3) \
  PICK(R, X87_P(P)) MIN_WITH(R, X87_P(Q)) PICK(pair, X87_P(Q2)) MIN_WITH(pair, X87_P(Q3)) MIN_WITH_PAIR(R)
// The value alone, with a branch: max2's rule as the comparison gives it.
#define X87_selectMax2(keep, divisor, divide, R, P, Q)                                      \
  "movsd " X87_P(P) ", %%" X87_VALUE_##R "\n\tucomisd " X87_P(Q) ", %%" X87_VALUE_##R "\n\t" \
  "ja 1f\n\tmovsd " X87_P(Q) ", %%" X87_VALUE_##R "\n1:\n\t"

// The step's text in each form, with the trace points AT. In the register,
// the statements after the feed start a fresh page, the second half at its
// middle.
#define X87_STEP_BY_STORE(AT) RECURRENCE_STEP(X87_BY_STORE, AT)
#define X87_STEP_IN_REGISTER(AT)                                                                              \
  RECURRENCE_STEP_FEED(X87_IN_FIRST_HALF, AT) "jmp 0f\n\t.p2align 12\n0:\n\t"                                 \
  RECURRENCE_STEP_FIRST_HALF(X87_IN_FIRST_HALF, AT) "jmp 9f\n\t.p2align 11\n9:\n\t"                           \
  RECURRENCE_STEP_SECOND_HALF(X87_IN_SECOND_HALF, AT)

#define X87_STEP_OUTPUTS [p0] "=&r"(addressP0), [p1] "=&r"(addressP1), [pm] "=&r"(addressPm), [t] "=&r"(scratch)
#define X87_STEP_INPUTS [s] "r"(s), [older] "r"(older), [previous] "r"(previous), [fresh] "r"(fresh)
#define X87_STEP_CLOBBERS \
  "cc", "memory", "xmm0", "xmm1", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
// clang-format on

// One step on the rounding path asked for, traced or not. The x87 stack is
// empty before and after; every value a statement stores is a binary64 slot.
// In the register, the values on the chain x[2] -> y[2] -> z[2] stay on the
// stack, rounded there; by store every value is rounded by a store (and
// those it keeps reloaded). Traced, it also writes each trace point's value
// to trace, in the order of TracePoint.
template <RoundingPath path, bool traced = false>
inline void x87Step(StepSlots* s, Terms* older, Terms* previous, Terms* fresh, double* trace = nullptr) {
  const void* addressP0;
  const void* addressP1;
  const void* addressPm;
  const void* scratch;
  if constexpr (!traced) {
    static_cast<void>(trace);
    if constexpr (path == RoundingPath::byStore) {
      __asm__ volatile(X87_STEP_BY_STORE(X87_NO_TRACE) : X87_STEP_OUTPUTS:X87_STEP_INPUTS : X87_STEP_CLOBBERS);
    } else {
      __asm__ volatile(X87_STEP_IN_REGISTER(X87_NO_TRACE) : X87_STEP_OUTPUTS:X87_STEP_INPUTS : X87_STEP_CLOBBERS);
    }
  } else if constexpr (path == RoundingPath::byStore) {
    __asm__ volatile(X87_STEP_BY_STORE(X87_TRACE)
                     : X87_STEP_OUTPUTS, [trace] "+r"(trace)
                     : X87_STEP_INPUTS
                     : X87_STEP_CLOBBERS, "xmm2");
  } else {
    __asm__ volatile(X87_STEP_IN_REGISTER(X87_TRACE)
                     : X87_STEP_OUTPUTS, [trace] "+r"(trace)
                     : X87_STEP_INPUTS
                     : X87_STEP_CLOBBERS, "xmm2");
  }
}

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
  AccumulatorBank sums;

  BlockStart(const Window& w, const StepSlots& s)
      : older(*w.older),
        previous(*w.previous),
        olderAt(w.older),
        previousAt(w.previous),
        freshAt(w.fresh),
        sums(s.sums) {}

  void restore(Window& w, StepSlots& s) const {
    w.older = olderAt;
    w.previous = previousAt;
    w.fresh = freshAt;
    *w.older = older;
    *w.previous = previous;
    s.sums = sums;
  }
};

bool zeroOrNormal(double v) { return v == 0.0 || std::isnormal(v); }

// Every binary64 a step reads is zero or normal: then no NaN or infinity
// can appear in a step without an exception flag.
bool stepInputsInRange(const Window& w, const StepSlots& s) {
  const double values[] = {s.a,
                           s.b,
                           s.c,
                           s.d,
#define RECURRENCE_SUM_VALUE(name) s.sums.name,
                           RECURRENCE_ACCUMULATOR_SUMS(RECURRENCE_SUM_VALUE)
#undef RECURRENCE_SUM_VALUE
                               w.older->x,
                           w.older->y,
                           w.older->z,
                           w.older->u,
                           w.previous->x,
                           w.previous->y,
                           w.previous->z,
                           w.previous->u};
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
// than 0 raises overflow or, stored inexactly, underflow. (This x87 detects
// tininess after rounding: a store of 2^-1022 (1 - 2^-54) gives 2^-1022 with
// the inexact flag alone. Every value the block stores is already rounded to
// 53 bits in the register, though, and for such a value the rules before and
// after rounding agree: it is tiny exactly when it lies below 2^-1022.) A
// NaN or an infinity can only come from those inputs, an invalid operation,
// a zero divide or an overflow. A tiny value the store keeps exactly is the
// store's value of the unrounded result as well (its distance to it is under
// half a 53-bit ulp, below half the subnormal spacing), and an x87 load of it
// raises the denormal flag. A block that is not kept returns false with the
// window and the sums as at its start, to be done again by store. Not
// inlined: the in-register step's code, and so its fldcw sites, exist once.
[[gnu::noinline]] bool inRegisterBlock(Window& w, StepSlots& s, std::int32_t count) {
  const BlockStart start(w, s);
  clearX87Exceptions();
  for (std::int32_t i = 0; i < count; ++i) {
    x87Step<RoundingPath::inRegister>(&s, w.older, w.previous, w.fresh);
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
    x87Step<RoundingPath::byStore>(&s, w.older, w.previous, w.fresh);
    w.rotate();
  }
}

// Steps 2..n-1 in blocks, each in the register (inRegisterBlock) when it may
// be, else by store. After a block had to be done again, the next
// blocksByStoreAfterRedo go by store at once.
void stepsInRegister(Window& w, StepSlots& s, std::int32_t n) {
  std::int32_t k = 2;
  int blocksByStore = 0;
  while (k < n) {
    const std::int32_t count = n - k < stepsPerBlock ? n - k : stepsPerBlock;
    k += count;
    if (blocksByStore == 0 && stepInputsInRange(w, s)) {
      if (inRegisterBlock(w, s, count)) {
        continue;
      }
      blocksByStore = blocksByStoreAfterRedo;
    } else if (blocksByStore > 0) {
      --blocksByStore;
    }
    storeBlock(w, s, count);
  }
}

// The control word of the run (64 bits, to nearest) with 53-bit precision.
std::uint16_t controlWordAt53Bits() {
  return arithmetic::x87AtPrecision(x87ControlWord(), arithmetic::x87Precision53Bits);
}

// A case's window and slots at its first step (n > 2), the bank copied in
// and every stored intermediate +0.0. Not copyable: the window points into
// itself.
#define X87_STORED_AT_ZERO(name) .name = 0.0,
struct CaseRun {
  Window w;
  StepSlots slots;

  CaseRun(const AccumulatorBank& bank, const CaseRecord& record)
      : w{{{record.x0, record.y0, record.z0, record.u0},
           {record.x1, record.y1, record.z1, record.u1},
           {record.x1, record.y1, record.z1, record.u1}},
          &w.terms[0],
          &w.terms[1],
          &w.terms[2]},
        // clang-format off
        slots{.a = record.a, .b = record.b, .c = record.c, .d = record.d, .zero = 0.0, .sums = bank,
              RECURRENCE_STEP_STORED(X87_STORED_AT_ZERO)
              .ab = static_cast<long double>(record.a) * static_cast<long double>(record.b),
              .abc = (static_cast<long double>(record.a) + static_cast<long double>(record.b)) +
                     static_cast<long double>(record.c),
              .one = 1.0, .control53 = controlWordAt53Bits(), .control64 = x87ControlWord()} {}
  // clang-format on
  CaseRun(const CaseRun&) = delete;
  CaseRun& operator=(const CaseRun&) = delete;

  KernelResult result() const { return KernelResult{w.previous->x, w.previous->y, w.previous->z, w.previous->u}; }
};
#undef X87_STORED_AT_ZERO

// The time-stamp counter once every earlier instruction has completed, so
// that a short block is timed whole.
std::uint64_t ticksAfterWork() {
  _mm_lfence();
  return __rdtsc();
}

// The measurement of the two paths, on a case of the kernel's own from a
// zero bank: terms and sums that stay normal, so no in-register block of it
// is done again, and nothing of it reaches a case's bank or terms. Blocks
// of measuredSteps steps, a store block then an in-register one per round,
// each path carrying on from its previous block (warm after the first).
constexpr std::int32_t measuredSteps = 8;
constexpr CaseRecord measuredCase{0, -1.3, 3.9, 1.8, -9, -9.72, -5.61, 0.5, 1, -5.57, 8.4, 8.36, 9.75};

void measureRoundingPaths(RoundingPathChoice& choice) {
  const AccumulatorBank zeroBank;
  CaseRun byStore(zeroBank, measuredCase);
  CaseRun inRegister(zeroBank, measuredCase);
  while (choice.measuring()) {
    const std::uint64_t storeStart = ticksAfterWork();
    storeBlock(byStore.w, byStore.slots, measuredSteps);
    const std::uint64_t storeTicks = ticksAfterWork() - storeStart;
    const std::uint64_t registerStart = ticksAfterWork();
    const bool kept = stepInputsInRange(inRegister.w, inRegister.slots) &&
                      inRegisterBlock(inRegister.w, inRegister.slots, measuredSteps);
    const std::uint64_t registerTicks = ticksAfterWork() - registerStart;
    choice.record(kept ? std::optional<std::uint64_t>(registerTicks) : std::nullopt, storeTicks);
  }
}

KernelResult runCase(AccumulatorBank& bank, const CaseRecord& record, RoundingPath path) {
  prepareX87ForExtended();
  portable::feedTerms<HardwareExtended>(bank, record.x0, record.y0, record.z0, record.u0);
  if (record.n <= 1) {
    return KernelResult{record.x0, record.y0, record.z0, record.u0};
  }
  if (record.n == 2) {
    return KernelResult{record.x1, record.y1, record.z1, record.u1};
  }
  CaseRun run(bank, record);
  if (path == RoundingPath::inRegister) {
    stepsInRegister(run.w, run.slots, record.n);
  } else {
    storeBlock(run.w, run.slots, record.n - 2);
  }
  bank = run.slots.sums;
  return run.result();
}

}  // namespace

KernelResult runCaseOnX87RoundingByStore(AccumulatorBank& bank, const CaseRecord& record) {
  return runCase(bank, record, RoundingPath::byStore);
}

KernelResult runCaseOnX87RoundingInRegister(AccumulatorBank& bank, const CaseRecord& record) {
  return runCase(bank, record, RoundingPath::inRegister);
}

KernelResult runCaseOnX87ChoosingRounding(AccumulatorBank& bank, RoundingPathChoice& choice, const CaseRecord& record) {
  if (choice.measureBefore(record.n > 2 ? record.n - std::int64_t{2} : 0)) {
    prepareX87ForExtended();
    measureRoundingPaths(choice);
  }
  return runCase(bank, record, choice.path());
}

CaseTrace traceCaseOnX87(AccumulatorBank& bank, const CaseRecord& record, RoundingPath path) {
  prepareX87ForExtended();
  portable::feedTerms<HardwareExtended>(bank, record.x0, record.y0, record.z0, record.u0);
  CaseTrace trace;
  if (record.n <= 2) {
    return trace;
  }
  CaseRun run(bank, record);
  for (std::int32_t k = 2; k < record.n; ++k) {
    double* const points = trace.emplace_back().data();
    if (path == RoundingPath::byStore) {
      x87Step<RoundingPath::byStore, true>(&run.slots, run.w.older, run.w.previous, run.w.fresh, points);
    } else {
      x87Step<RoundingPath::inRegister, true>(&run.slots, run.w.older, run.w.previous, run.w.fresh, points);
    }
    run.w.rotate();
  }
  bank = run.slots.sums;
  return trace;
}

KernelResult runCaseOnX87(AccumulatorBank& bank, RoundingPathChoice& choice, const CaseRecord& record) {
#if RECURRENCE_X87_STORE_ROUNDING
  static_cast<void>(choice);
  return runCaseOnX87RoundingByStore(bank, record);
#elif RECURRENCE_X87_NO_ROUNDING_CHOICE
  static_cast<void>(choice);
  return runCaseOnX87RoundingInRegister(bank, record);
#else
  return runCaseOnX87ChoosingRounding(bank, choice, record);
#endif
}

}  // namespace kernel
#endif
