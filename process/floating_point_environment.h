#pragma once
// establishFloatingPointEnvironment: called first thing in main, before any
// arithmetic. Whatever the start-up code did (a compiler's fast-math start-up
// file sets the SSE unit to flush subnormal results to zero and to read
// subnormal operands as zero, before main), the programs then compute with
// the environment their arithmetic assumes: round to nearest, every
// exception masked (no traps), subnormals neither flushed nor read as zero.
// x86-64 (Linux and Windows alike): MXCSR; aarch64: FPCR; 32-bit ARM: FPSCR;
// everywhere the rounding mode and the traps through <cfenv>. On x86-64 the
// x87 control word is the x87 kernel's: each run sets it to 64 bits, to
// nearest (arithmetic/platform.h). Where the x87 computes binary64 values
// (i686) its precision is set to 53 bits, so that an operation on binary64
// operands is rounded once to a binary64 significand, not to 64 bits first
// and again when stored. Its wider exponent range stays, which matters only
// for a result that overflows or is subnormal; outside the kernel those
// builds compute binary64 values in twinrun's verdict alone (a difference
// that is subnormal is exact), the software extended type none at all.

namespace process {

void establishFloatingPointEnvironment();

}  // namespace process
