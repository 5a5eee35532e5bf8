// make_cases: writes a case file for the end-to-end timings.
//
//   make_cases cases <count> <n> <path>   count varied records of step count n
//   make_cases steady <count> <n> <path>  the same with positive terms, for longer cases
//   make_cases mixed <count> <max n> <path>  steady records of step counts from 3 to max n
//   make_cases long <n> <path>            one case of n steps
//
// The file is then read back and run through the floor loop: a term or sum
// that leaves the normal range (denormal, infinite, NaN) would put the x87 on
// its slow paths and distort the timing, so that fails the generation.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "bench/case_text.h"
#include "formats/case_reader.h"
#include "reference/long_double_recurrence.h"

namespace {

struct RangeWatch {
  bool inRange = true;
  double smallest = INFINITY;
  double largest = 0.0;

  void see(double v) {
    if (v == 0.0) {
      return;
    }
    if (!std::isnormal(v)) {
      inRange = false;
      return;
    }
    smallest = std::fmin(smallest, std::fabs(v));
    largest = std::fmax(largest, std::fabs(v));
  }
  void operator()(double x, double y, double z, double u, const reference::Sums& s) {
    for (double v : {x, y, z, u, s.sumSqX, s.sumSqY, s.sumSqZ, s.sumXPlusU, s.sumAbsXMinusU, s.sumYPlusU}) {
      see(v);
    }
  }
};

int usage() {
  std::fputs(
      "usage: make_cases cases|steady <count> <n> <path>\n       make_cases mixed <count> <max n> <path>\n"
      "       make_cases long <n> <path>\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string text;
  const char* path = nullptr;
  if (argc == 5 && std::strcmp(argv[1], "cases") == 0) {
    text = bench::CaseTextGenerator(20240601).file(std::atoi(argv[2]), std::atoi(argv[3]));
    path = argv[4];
  } else if (argc == 5 && std::strcmp(argv[1], "steady") == 0) {
    text = bench::CaseTextGenerator(20240601, bench::steadyTerms).file(std::atoi(argv[2]), std::atoi(argv[3]));
    path = argv[4];
  } else if (argc == 5 && std::strcmp(argv[1], "mixed") == 0) {
    text = bench::CaseTextGenerator(20240601, bench::steadyTerms).mixedFile(std::atoi(argv[2]), std::atoi(argv[3]));
    path = argv[4];
  } else if (argc == 4 && std::strcmp(argv[1], "long") == 0) {
    text = bench::longCaseFile(std::atoi(argv[2]));
    path = argv[3];
  } else {
    return usage();
  }

  formats::CaseReader reader(formats::CaseReader::InMemoryText{text});
  std::int32_t count = 0;
  reader.readCaseCount(count);
  reference::Sums sums;
  RangeWatch watch;
  kernel::CaseRecord record;
  for (std::int32_t i = 0; i < count; ++i) {
    reader.readCaseRecord(record);
    watch(record.x0, record.y0, record.z0, record.u0, sums);
    watch(record.x1, record.y1, record.z1, record.u1, sums);
    reference::runCase(sums, record, std::ref(watch));
  }
  if (!watch.inRange) {
    std::fprintf(stderr, "make_cases: a term or sum leaves the normal range; not writing %s\n", path);
    return 1;
  }

  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_cases: cannot write %s\n", path);
    return 1;
  }
  std::printf("%s: %d cases, %zu bytes; nonzero terms and sums within [%g, %g]\n", path, count, text.size(),
              watch.smallest, watch.largest);
  return 0;
}
