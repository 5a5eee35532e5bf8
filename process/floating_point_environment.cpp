#include "process/floating_point_environment.h"

#include <cfenv>
#include <cstdint>

#include "arithmetic/platform.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace process {

namespace {

#if defined(__x86_64__) || defined(_M_X64)
// MXCSR: FTZ (bit 15) flushes tiny results to zero, DAZ (bit 6) reads
// subnormal operands as zero, RC (bits 13-14) is the rounding; bits 7-12
// mask the six exceptions.
constexpr unsigned mxcsrFlushToZero = 0x8000;
constexpr unsigned mxcsrDenormalsAreZero = 0x0040;
constexpr unsigned mxcsrRounding = 0x6000;
constexpr unsigned mxcsrExceptionMasks = 0x1F80;

void establishSseControl() {
  const unsigned control = _mm_getcsr();
  _mm_setcsr((control & ~(mxcsrFlushToZero | mxcsrDenormalsAreZero | mxcsrRounding)) | mxcsrExceptionMasks);
}
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
// FPCR: FZ (bit 24) flushes subnormals, DN (bit 25) replaces every NaN by the
// default one, RMode (bits 22-23) is the rounding, FZ16 (bit 19) flushes
// half-precision values; FIZ and AH (bits 0-1, where the processor has them)
// flush inputs and change NaN and flush rules; bits 8-12 and 15 enable traps.
constexpr std::uint64_t fpcrCleared = (std::uint64_t{1} << 24) | (std::uint64_t{1} << 25) | (std::uint64_t{3} << 22) |
                                      (std::uint64_t{1} << 19) | std::uint64_t{0x3} | (std::uint64_t{0x1F} << 8) |
                                      (std::uint64_t{1} << 15);

void establishFpcr() {
  std::uint64_t control = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(control));
  control &= ~fpcrCleared;
  __asm__ volatile("msr fpcr, %0" : : "r"(control));
}
#elif defined(__arm__) && defined(__ARM_FP) && (defined(__GNUC__) || defined(__clang__))
// FPSCR, laid out as aarch64's FPCR for these bits: FZ (24), DN (25), RMode
// (22-23), FZ16 (19), trap enables (8-12 and 15). GCC's fast-math start-up
// file for 32-bit ARM sets FZ.
constexpr std::uint32_t fpscrCleared = (std::uint32_t{1} << 24) | (std::uint32_t{1} << 25) | (std::uint32_t{3} << 22) |
                                       (std::uint32_t{1} << 19) | (std::uint32_t{0x1F} << 8) | (std::uint32_t{1} << 15);

void establishFpscr() {
  std::uint32_t control = 0;
  __asm__ volatile("vmrs %0, fpscr" : "=r"(control));
  control &= ~fpscrCleared;
  __asm__ volatile("vmsr fpscr, %0" : : "r"(control));
}
#elif defined(__i386__) && !defined(__SSE2_MATH__) && RECURRENCE_HAS_X87_CONTROL_WORD
// The x87 computes binary64 values here: at 53 bits, to nearest, every
// exception masked.
void establishX87ForBinary64() {
  using namespace arithmetic;
  setX87ControlWord(
      static_cast<std::uint16_t>(x87ToNearestAt(x87ControlWord(), x87Precision53Bits) | x87ExceptionMasks));
}
#endif

}  // namespace

void establishFloatingPointEnvironment() {
  // Non-stop on every exception, then round to nearest: the parts <cfenv>
  // reaches on every platform.
  std::fenv_t started;
  std::feholdexcept(&started);
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(_M_X64)
  establishSseControl();
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
  establishFpcr();
#elif defined(__arm__) && defined(__ARM_FP) && (defined(__GNUC__) || defined(__clang__))
  establishFpscr();
#elif defined(__i386__) && !defined(__SSE2_MATH__) && RECURRENCE_HAS_X87_CONTROL_WORD
  establishX87ForBinary64();
#endif
}

}  // namespace process
