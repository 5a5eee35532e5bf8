#pragma once
// The platform facts the kernel depends on, in one place.
//
// RECURRENCE_HAS_X87_EXTENDED is 1 where long double is the x87 80-bit format
// and GNU inline assembly reaches the x87 control word (x86-64 with GCC or
// Clang, Linux and mingw alike): there the hardware extended type exists.
// RECURRENCE_HARDWARE_EXTENDED is 1 where the programs use it, which is
// wherever it exists unless RECURRENCE_SOFT_EXTENDED forces the software type.
// RECURRENCE_HAS_X87_CONTROL_WORD is 1 where an x87 unit is reached with GNU
// inline assembly (x86-64 and i386): its control word is read and written
// here only, through the named fields below.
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

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define RECURRENCE_HAS_X87_CONTROL_WORD 1
#else
#define RECURRENCE_HAS_X87_CONTROL_WORD 0
#endif

namespace arithmetic {

#if RECURRENCE_HAS_X87_CONTROL_WORD
// The control word's fields: bits 0-5 mask the six exceptions, bits 8-9 are
// the precision control, bits 10-11 the rounding control.
inline constexpr std::uint16_t x87ExceptionMasks = 0x003F;
inline constexpr std::uint16_t x87PrecisionControl = 0x0300;
inline constexpr std::uint16_t x87RoundingControl = 0x0C00;
inline constexpr std::uint16_t x87Precision53Bits = 0x0200;  // binary64's significand
inline constexpr std::uint16_t x87Precision64Bits = 0x0300;  // the extended format's
inline constexpr std::uint16_t x87RoundToNearest = 0x0000;

inline std::uint16_t x87ControlWord() {
  std::uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}

inline void setX87ControlWord(std::uint16_t control) { __asm__ volatile("fldcw %0" : : "m"(control) : "memory"); }

// control with its precision control set to precision, the rest kept.
constexpr std::uint16_t x87AtPrecision(std::uint16_t control, std::uint16_t precision) {
  return static_cast<std::uint16_t>((control & ~x87PrecisionControl) | precision);
}

// control rounding to nearest at precision, the rest kept.
constexpr std::uint16_t x87ToNearestAt(std::uint16_t control, std::uint16_t precision) {
  return static_cast<std::uint16_t>((control & ~(x87PrecisionControl | x87RoundingControl)) | precision |
                                    x87RoundToNearest);
}
#endif

#if RECURRENCE_HAS_X87_EXTENDED
inline void prepareX87ForExtended() {
  const std::uint16_t control = x87ControlWord();
  if ((control & (x87PrecisionControl | x87RoundingControl)) != (x87Precision64Bits | x87RoundToNearest)) {
    setX87ControlWord(x87ToNearestAt(control, x87Precision64Bits));
  }
}
#endif

}  // namespace arithmetic
