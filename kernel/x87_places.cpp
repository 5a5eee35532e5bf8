// The x87 kernel's places as assembly operands, at the offsets the compiler
// gives the members of StepSlots and Terms (x87_step_slots.h). This file is
// compiled to an object that is never linked: each line below puts a text
// line into it, and cmake/x87_places.cmake collects those lines into the
// header x87_places.h that x87_kernel.cpp includes (the way a C library
// generates the offsets of its assembly sources). For a place P of
// step_statements.h: X87_PLACE_P, its memory operand ("8(%[s])", the window's
// through the operand of its group); for a pick also X87_PICK_P and
// X87_VALUE_P, its address and value registers; X87_SLOT_one,
// X87_SLOT_control53 and X87_SLOT_control64, the slots of the in-register
// rounding.

#include "arithmetic/platform.h"

#if RECURRENCE_HAS_X87_EXTENDED
#include <cstddef>

#include "kernel/x87_step_slots.h"

namespace kernel::x87 {

// clang-format off
// One line "#define MACRO \"offset(%[base])\"", the offset an immediate
// operand; one line "#define MACRO \"text\"".
#define X87_OFFSET_LINE(macro, offset, base) \
  __asm__ volatile(".ascii \"#define " macro " \\\"%c0(%%[" base "])\\\"\\n\"" : : "i"(offset));
#define X87_TEXT_LINE(macro, text) __asm__ volatile(".ascii \"#define " macro " \\\"" text "\\\"\\n\"" : :);

#define X87_SLOT_LINE(name) X87_OFFSET_LINE("X87_PLACE_" #name, offsetof(StepSlots, name), "s")
#define X87_SUM_LINE(name) \
  X87_OFFSET_LINE("X87_PLACE_" #name, offsetof(StepSlots, sums) + offsetof(AccumulatorBank, name), "s")
#define X87_TERM_LINE(name, group, member) X87_OFFSET_LINE("X87_PLACE_" #name, offsetof(Terms, member), #group)
#define X87_PICK_LINES(name, address, value)                 \
  X87_TEXT_LINE("X87_PLACE_" #name, "(%%[" #address "])") \
  X87_TEXT_LINE("X87_PICK_" #name, #address) X87_TEXT_LINE("X87_VALUE_" #name, #value)

void writePlaces() {
  RECURRENCE_STEP_COEFFICIENTS(X87_SLOT_LINE)
  RECURRENCE_STEP_EXTENDED_CONSTANTS(X87_SLOT_LINE)
  RECURRENCE_STEP_SUMS(X87_SUM_LINE)
  RECURRENCE_STEP_STORED(X87_SLOT_LINE)
  RECURRENCE_STEP_TERMS(X87_TERM_LINE)
  RECURRENCE_STEP_PICKS(X87_PICK_LINES)
  X87_OFFSET_LINE("X87_SLOT_one", offsetof(StepSlots, one), "s")
  X87_OFFSET_LINE("X87_SLOT_control53", offsetof(StepSlots, control53), "s")
  X87_OFFSET_LINE("X87_SLOT_control64", offsetof(StepSlots, control64), "s")
}
// clang-format on

}  // namespace kernel::x87
#endif
