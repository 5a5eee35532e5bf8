#pragma once
// Traces of one case, for the tests that name the statement at which two
// kernels part: the value of every trace point of step_statements.h at every
// step, row k - 2 for step k (no row when n <= 2). A traced run feeds the
// bank and returns the result as the kernel does.
// traceCasePortable<E> is runCasePortable<E> with the traced step.
// traceCaseOnX87 runs every step in one traced x87 form and no block is done
// again, so its in-register trace is the kernel's only where no value leaves
// the binary64 normal range (the store form's is the kernel's everywhere).
// tracePointName(point) is the statement and the value, as "X4 divisorX".

#include <array>
#include <vector>

#include "arithmetic/extended.h"
#include "kernel/accumulator_bank.h"
#include "kernel/case_record.h"
#include "kernel/rounding_path_choice.h"
#include "kernel/step_statements.h"

namespace kernel {

using StepTrace = std::array<double, RECURRENCE_STEP_TRACE_POINT_COUNT>;
using CaseTrace = std::vector<StepTrace>;

template <typename E>
CaseTrace traceCasePortable(AccumulatorBank& bank, const CaseRecord& record);

#if RECURRENCE_HAS_X87_EXTENDED
CaseTrace traceCaseOnX87(AccumulatorBank& bank, const CaseRecord& record, RoundingPath path);
#endif

const char* tracePointName(int point);

}  // namespace kernel
