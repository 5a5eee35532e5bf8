#pragma once
// The platform facts the kernel depends on, in one place.
//
// RECURRENCE_HAS_X87_EXTENDED is 1 where long double is the x87 80-bit format
// and GNU inline assembly reaches the x87 control word (x86-64 with GCC or
// Clang, Linux and mingw alike): there the hardware extended type exists.
// RECURRENCE_HARDWARE_EXTENDED is 1 where the programs use it, which is
// wherever it exists unless RECURRENCE_SOFT_EXTENDED forces the software type.
//
// The x87 unit rounds to its precision-control setting, which a runtime or a
// library may have narrowed (some Windows runtimes start at 53 bits); every
// run on the hardware type first makes sure it is 64 bits, to nearest.

#include <cstdint>

#if defined(__x86_64__) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64 && \
    (defined(__GNUC__) || defined(__clang__))
#define RECURRENCE_HAS_X87_EXTENDED 1
#else
#define RECURRENCE_HAS_X87_EXTENDED 0
#endif

#if RECURRENCE_HAS_X87_EXTENDED && !defined(RECURRENCE_SOFT_EXTENDED)
#define RECURRENCE_HARDWARE_EXTENDED 1
#else
#define RECURRENCE_HARDWARE_EXTENDED 0
#endif

namespace arithmetic {

#if RECURRENCE_HAS_X87_EXTENDED
// Bits 8-9 precision control, 10-11 rounding control; 0x0300 is 64 bits, to nearest.
inline constexpr std::uint16_t x87PrecisionAndRounding = 0x0F00;
inline constexpr std::uint16_t x87ExtendedToNearest = 0x0300;

inline std::uint16_t x87ControlWord() {
  std::uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}

inline void setX87ControlWord(std::uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control) : "memory"); }

inline void prepareX87ForExtended() {
  const std::uint16_t control = x87ControlWord();
  if ((control & x87PrecisionAndRounding) != x87ExtendedToNearest) {
    setX87ControlWord(static_cast<std::uint16_t>((control & ~x87PrecisionAndRounding) | x87ExtendedToNearest));
  }
}
#endif

}  // namespace arithmetic
