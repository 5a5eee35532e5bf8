#pragma once
// The kernel compiled a second time with the software extended type, in a
// namespace of its own (see soft_kernel.cpp), so that one program can hold
// both kernels and compare them.

#include <cstdint>
#include <memory>

namespace soft_twin_access {

struct Record {
  std::int32_t n;
  double fields[12];  // a, b, c, d, x0, y0, z0, u0, x1, y1, z1, u1
};

struct Outcome {
  double terms[4];  // x, y, z, u
  double sums[6];   // the bank after the run, in declaration order
};

class SoftKernel {
 public:
  SoftKernel();
  ~SoftKernel();
  SoftKernel(const SoftKernel&) = delete;
  SoftKernel& operator=(const SoftKernel&) = delete;

  Outcome run(const Record& record);

 private:
  struct Instance;
  std::unique_ptr<Instance> instance_;
};

}  // namespace soft_twin_access
