#pragma once
// Extended: the arithmetic type of the kernel, one value of the IEEE 754
// double-extended format with a 64-bit significand and a 15-bit exponent.
// The hardware type is used where long double is the x87 format; the software
// type everywhere else, or when RECURRENCE_SOFT_EXTENDED forces it. Both keep
// the same contract (see hardware_extended.h), so results are bitwise equal.

#if !defined(RECURRENCE_SOFT_EXTENDED) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64 && \
    defined(__x86_64__)
#define RECURRENCE_HARDWARE_EXTENDED 1
#include <cstdint>

#include "kernel/hardware_extended.h"
namespace kernel {
using Extended = HardwareExtended;
inline constexpr const char* extendedTypeName = "hardware";
// An x87 load widens a binary64 value at no cost, while an 80-bit store and
// reload are slow: binary64 values are best kept as they are.
inline constexpr bool widensForFree = true;

// The x87 unit rounds to its precision-control setting, which a runtime or a
// library may have narrowed (some Windows runtimes start at 53 bits); a run
// first makes sure it is 64 bits, rounding to nearest.
inline void prepareExtendedArithmetic() {
  constexpr std::uint16_t precisionAndRounding = 0x0F00;
  constexpr std::uint16_t extendedToNearest = 0x0300;
  std::uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control) : : "memory");
  if ((control & precisionAndRounding) != extendedToNearest) {
    control = static_cast<std::uint16_t>((control & ~precisionAndRounding) | extendedToNearest);
    __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
  }
}
}  // namespace kernel
#else
#define RECURRENCE_HARDWARE_EXTENDED 0
#include "kernel/soft_extended.h"
namespace kernel {
using Extended = SoftExtended;
inline constexpr const char* extendedTypeName = "software";
// Widening in software normalises the significand: values read again and
// again are best kept widened.
inline constexpr bool widensForFree = false;
inline void prepareExtendedArithmetic() {}
}  // namespace kernel
#endif
