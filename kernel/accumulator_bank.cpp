/*
 * Binds the bank's feed to the portable step's template, instantiated for arithmetic::Extended.
 */
#include "kernel/accumulator_bank.h"

#include "arithmetic/extended.h"
#include "kernel/portable_step.h"

namespace kernel {

void AccumulatorBank::feedTerms(double xk, double yk, double zk, double uk) {
  portable::feedTerms<arithmetic::Extended>(*this, xk, yk, zk, uk);
}

}  // namespace kernel
