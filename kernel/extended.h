#pragma once
// Extended: the arithmetic type of the kernel, one value of the IEEE 754
// double-extended format with a 64-bit significand and a 15-bit exponent.
// The hardware type is used where long double is the x87 format; the software
// type everywhere else, or when RECURRENCE_SOFT_EXTENDED forces it. Both keep
// the same contract (see hardware_extended.h), so results are bitwise equal.

#if !defined(RECURRENCE_SOFT_EXTENDED) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64 && \
    defined(__x86_64__)
#define RECURRENCE_HARDWARE_EXTENDED 1
#include "kernel/hardware_extended.h"
namespace kernel {
using Extended = HardwareExtended;
inline constexpr const char* extendedTypeName = "hardware";
}  // namespace kernel
#else
#define RECURRENCE_HARDWARE_EXTENDED 0
#include "kernel/soft_extended.h"
namespace kernel {
using Extended = SoftExtended;
inline constexpr const char* extendedTypeName = "software";
}  // namespace kernel
#endif
