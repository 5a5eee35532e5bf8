// The hardware kernel against the same kernel on the software extended type,
// on arbitrary record bits: both must give the same bits, NaN payloads and
// signs of zero included, in the results and in every running sum, case
// after case. Records are laid out as for the kernel target (the control
// word byte is unused here), so the two share seed inputs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/recurrence_kernel.h"
#include "soft_kernel.h"

namespace {

constexpr std::size_t recordBytes = 1 + 4 + 12 * 8;

void compare(const char* what, std::size_t recordIndex, const double* hardware, const double* software, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::memcmp(&hardware[i], &software[i], sizeof(double)) != 0) {
      std::uint64_t h;
      std::uint64_t s;
      std::memcpy(&h, &hardware[i], 8);
      std::memcpy(&s, &software[i], 8);
      std::fprintf(stderr, "record %zu: %s %d: hardware 0x%016llx (%g), software 0x%016llx (%g)\n", recordIndex, what,
                   i, static_cast<unsigned long long>(h), hardware[i], static_cast<unsigned long long>(s), software[i]);
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kernel::RecurrenceKernel hardware;
  soft_twin_access::SoftKernel software;
  for (std::size_t offset = 0, index = 0; offset + recordBytes <= size; offset += recordBytes, ++index) {
    std::uint32_t rawCount;
    std::memcpy(&rawCount, data + offset + 1, 4);
    soft_twin_access::Record twinRecord;
    twinRecord.n = static_cast<std::int32_t>(rawCount % 203) - 2;
    std::memcpy(twinRecord.fields, data + offset + 5, sizeof twinRecord.fields);

    kernel::CaseRecord record;
    record.n = twinRecord.n;
    double* const fields[] = {&record.a,  &record.b,  &record.c,  &record.d,  &record.x0, &record.y0,
                              &record.z0, &record.u0, &record.x1, &record.y1, &record.z1, &record.u1};
    for (int i = 0; i < 12; ++i) {
      *fields[i] = twinRecord.fields[i];
    }

    const kernel::KernelResult result = hardware.run(record);
    const soft_twin_access::Outcome twin = software.run(twinRecord);
    const double terms[] = {result.x, result.y, result.z, result.u};
    const kernel::AccumulatorBank& bank = hardware.bank();
    const double sums[] = {bank.sumSqX, bank.sumSqY, bank.sumSqZ, bank.sumXPlusU, bank.sumAbsXMinusU, bank.sumYPlusU};
    compare("term", index, terms, twin.terms, 4);
    compare("sum", index, sums, twin.sums, 6);
  }
  return 0;
}
