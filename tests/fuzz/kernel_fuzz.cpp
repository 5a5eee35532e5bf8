// The kernel on arbitrary record bits: NaNs, infinities, subnormals, any
// sign of zero. Two instances fed the same records must give bitwise equal
// results and sums, whatever the x87 control word was before a run (where
// the hardware type is used, each run of the second instance starts from a
// control word the input chooses; the kernel has to set its own). Runs that
// perform no step return the start terms unchanged.
//
// Input: records of 1 + 4 + 96 bytes: the control word choice, the step
// count, reduced to -2..200 to keep runs short, and the 12 reals.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arithmetic/extended.h"
#include "kernel/recurrence_kernel.h"

namespace {

constexpr std::size_t recordBytes = 1 + 4 + 12 * 8;

template <typename T>
bool sameBits(const T& p, const T& q) {
  return std::memcmp(&p, &q, sizeof(T)) == 0;
}

[[noreturn]] void fail(const char* what, std::size_t recordIndex) {
  std::fprintf(stderr, "record %zu: %s\n", recordIndex, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kernel::RecurrenceKernel first;
  kernel::RecurrenceKernel second;
  for (std::size_t offset = 0, index = 0; offset + recordBytes <= size; offset += recordBytes, ++index) {
    const std::uint8_t controlChoice = data[offset];
    std::uint32_t rawCount;
    std::memcpy(&rawCount, data + offset + 1, 4);
    kernel::CaseRecord record;
    record.n = static_cast<std::int32_t>(rawCount % 203) - 2;
    double* const fields[] = {&record.a,  &record.b,  &record.c,  &record.d,  &record.x0, &record.y0,
                              &record.z0, &record.u0, &record.x1, &record.y1, &record.z1, &record.u1};
    for (int i = 0; i < 12; ++i) {
      std::memcpy(fields[i], data + offset + 5 + 8 * i, 8);
    }
    const kernel::CaseRecord copy = record;

    const kernel::KernelResult fromFirst = first.run(record);
#if RECURRENCE_HARDWARE_EXTENDED
    // Precision control (bits 8-9) and rounding control (bits 10-11), all
    // exceptions masked as usual.
    const std::uint16_t saved = arithmetic::x87ControlWord();
    arithmetic::setX87ControlWord(static_cast<std::uint16_t>(0x007f | (controlChoice & 0x0f) << 8));
    const kernel::KernelResult fromSecond = second.run(record);
    arithmetic::setX87ControlWord(saved);
#else
    (void)controlChoice;
    const kernel::KernelResult fromSecond = second.run(record);
#endif

    if (!sameBits(record, copy)) {
      fail("the record changed", index);
    }
    if (!sameBits(fromFirst, fromSecond)) {
      fail("the two instances differ", index);
    }
    if (!sameBits(first.bank(), second.bank())) {
      fail("the sums of the two instances differ", index);
    }
    if (record.n <= 1 && !sameBits(fromFirst, kernel::KernelResult{record.x0, record.y0, record.z0, record.u0})) {
      fail("a run without steps changed the first terms", index);
    }
    if (record.n == 2 && !sameBits(fromFirst, kernel::KernelResult{record.x1, record.y1, record.z1, record.u1})) {
      fail("a run without steps changed the second terms", index);
    }
  }
  return 0;
}
