// The kernel on the hardware extended type (the x87 kernel the build
// selects) and the x87 kernel's store path against the software type,
// on arbitrary record bits: both must give the same bits, NaN payloads and
// signs of zero included, in the results and in every running sum, case
// after case. Records are laid out as for the kernel target (the control
// word byte is unused here), so the two share seed inputs.
//
// Signalling NaNs are made quiet first. No case file can give one (the
// reader yields no NaN, arithmetic only quiet ones), and the compilers treat
// a widening to extended and back as no operation, which leaves a signalling
// NaN signalling where the x87 would have quietened it: with them, the
// hardware kernel's NaNs depend on how it was optimised.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/recurrence_kernel.h"
#include "kernel/x87_kernel.h"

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
  kernel::HardwareKernel hardware;
  kernel::SoftwareKernel software;
  kernel::AccumulatorBank byStoreBank;
  for (std::size_t offset = 0, index = 0; offset + recordBytes <= size; offset += recordBytes, ++index) {
    std::uint32_t rawCount;
    std::memcpy(&rawCount, data + offset + 1, 4);
    kernel::CaseRecord record;
    record.n = static_cast<std::int32_t>(rawCount % 203) - 2;
    double* const fields[] = {&record.a,  &record.b,  &record.c,  &record.d,  &record.x0, &record.y0,
                              &record.z0, &record.u0, &record.x1, &record.y1, &record.z1, &record.u1};
    for (int i = 0; i < 12; ++i) {
      std::uint64_t bits;
      std::memcpy(&bits, data + offset + 5 + 8 * i, 8);
      if ((bits & 0x7ff0'0000'0000'0000) == 0x7ff0'0000'0000'0000 && (bits & 0x000f'ffff'ffff'ffff) != 0) {
        bits |= 0x0008'0000'0000'0000;
      }
      std::memcpy(fields[i], &bits, 8);
    }

    const kernel::KernelResult fromHardware = hardware.run(record);
    const kernel::KernelResult fromSoftware = software.run(record);
    const kernel::KernelResult byStore = kernel::runCaseOnX87RoundingByStore(byStoreBank, record);
    const double hardwareTerms[] = {fromHardware.x, fromHardware.y, fromHardware.z, fromHardware.u};
    const double softwareTerms[] = {fromSoftware.x, fromSoftware.y, fromSoftware.z, fromSoftware.u};
    const kernel::AccumulatorBank& h = hardware.bank();
    const kernel::AccumulatorBank& s = software.bank();
    const double hardwareSums[] = {h.sumSqX, h.sumSqY, h.sumSqZ, h.sumXPlusU, h.sumAbsXMinusU, h.sumYPlusU};
    const double softwareSums[] = {s.sumSqX, s.sumSqY, s.sumSqZ, s.sumXPlusU, s.sumAbsXMinusU, s.sumYPlusU};
    compare("term", index, hardwareTerms, softwareTerms, 4);
    compare("sum", index, hardwareSums, softwareSums, 6);
    const double byStoreTerms[] = {byStore.x, byStore.y, byStore.z, byStore.u};
    const kernel::AccumulatorBank& b = byStoreBank;
    const double byStoreSums[] = {b.sumSqX, b.sumSqY, b.sumSqZ, b.sumXPlusU, b.sumAbsXMinusU, b.sumYPlusU};
    compare("store path term", index, byStoreTerms, softwareTerms, 4);
    compare("store path sum", index, byStoreSums, softwareSums, 6);
  }
  return 0;
}
