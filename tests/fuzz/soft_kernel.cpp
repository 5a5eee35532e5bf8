// The kernel's source once more, with the software extended type forced and
// the namespace kernel renamed, beside the library's hardware kernel. The
// standard headers come first, so the rename reaches only our own code.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "soft_kernel.h"

#undef RECURRENCE_SOFT_EXTENDED
#define RECURRENCE_SOFT_EXTENDED 1
#define kernel soft_twin
#include "kernel/recurrence_kernel.cpp"
#undef kernel

namespace soft_twin_access {

struct SoftKernel::Instance {
  soft_twin::RecurrenceKernel kernel;
};

SoftKernel::SoftKernel() : instance_(std::make_unique<Instance>()) {}
SoftKernel::~SoftKernel() = default;

Outcome SoftKernel::run(const Record& record) {
  soft_twin::CaseRecord input;
  input.n = record.n;
  double* const fields[] = {&input.a,  &input.b,  &input.c,  &input.d,  &input.x0, &input.y0,
                            &input.z0, &input.u0, &input.x1, &input.y1, &input.z1, &input.u1};
  for (int i = 0; i < 12; ++i) {
    *fields[i] = record.fields[i];
  }
  const soft_twin::KernelResult result = instance_->kernel.run(input);
  const soft_twin::AccumulatorBank& bank = instance_->kernel.bank();
  return Outcome{{result.x, result.y, result.z, result.u},
                 {bank.sumSqX, bank.sumSqY, bank.sumSqZ, bank.sumXPlusU, bank.sumAbsXMinusU, bank.sumYPlusU}};
}

}  // namespace soft_twin_access
