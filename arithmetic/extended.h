#pragma once
// The arithmetic types of the kernel, each one value of the IEEE 754
// double-extended format with a 64-bit significand and a 15-bit exponent:
// HardwareExtended where long double is the x87 format, SoftExtended
// everywhere. Both keep the same contract (see hardware_extended.h), so their
// results are bitwise equal. Extended is the one the programs use.
//
// ExtendedTraits<E> says how a kernel is best written over E:
//   widensForFree: an x87 load widens a binary64 value at no cost, while an
//     80-bit store and reload are slow, so binary64 values are best kept as
//     they are; widening in software normalises the significand, so values
//     read again and again are best kept widened;
//   prepare(): sets up the arithmetic before a run.

#include "arithmetic/platform.h"
#include "arithmetic/soft_extended.h"
#if RECURRENCE_HAS_X87_EXTENDED
#include "arithmetic/hardware_extended.h"
#endif

namespace arithmetic {

template <typename E>
struct ExtendedTraits;

template <>
struct ExtendedTraits<SoftExtended> {
  static constexpr const char* name = "software";
  static constexpr bool widensForFree = false;
  static void prepare() {}
};

#if RECURRENCE_HAS_X87_EXTENDED
template <>
struct ExtendedTraits<HardwareExtended> {
  static constexpr const char* name = "hardware";
  static constexpr bool widensForFree = true;
  static void prepare() { prepareX87ForExtended(); }
};
#endif

#if RECURRENCE_HARDWARE_EXTENDED
using Extended = HardwareExtended;
#else
using Extended = SoftExtended;
#endif

}  // namespace arithmetic
