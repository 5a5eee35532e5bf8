// iostream_twinrun: twinrun as a user would write it with the standard
// streams (see iostream_solorun.cpp): two floor-loop instances, the same
// lines, a flush after every line (twinrun holds its verdict line back for
// the next write, this one does not).

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "reference/long_double_recurrence.h"

namespace {

// Two NaNs count as agreement and a NaN against a number does not; without this test every NaN
// pair would fail, since a NaN compares unequal even to itself.
bool agree(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b);
  }
  // The equality test is needed for infinities: inf - inf is NaN, which is not below the
  // tolerance. The tolerance is absolute, so near 1e7, where neighbouring doubles lie about 2e-9
  // apart, only equal values pass.
  return a == b || std::fabs(a - b) < 1e-10;
}

void writeResults(std::ostream& s, const kernel::KernelResult& k) {
  s << " x " << k.x << " y " << k.y << " z " << k.z << " u " << k.u << "\r\n" << std::flush;
}

}  // namespace

int main() {
  std::ifstream in("ins.dat");
  std::ofstream gout("gout.dat", std::ios::binary);
  std::ofstream tout("tout.dat", std::ios::binary);
  if (!in || !gout || !tout) {
    std::cout << " file not open \r\n" << std::flush;
    return -1;
  }
  std::cout << std::setprecision(6);
  gout << std::setprecision(6);
  tout << std::setprecision(6);

  std::int32_t count = 0;
  in >> count;
  tout << count << "\r\n" << std::flush;
  gout << count << "\r\n" << std::flush;
  // Each run keeps its own sums across the whole file, so whatever one run leaves in them can
  // reach only its own next case.
  reference::Sums sumsA;
  reference::Sums sumsB;
  // Declared outside the loop because the closing lines print the n of the last case read.
  kernel::CaseRecord r;
  // Cases in agreement per result, in the order x, y, z, u that pa, pb and names share. Five cases
  // with one bad y end as 5 4 5 5.
  std::int32_t cn[4] = {0, 0, 0, 0};
  for (std::int32_t i = 0; i < count; ++i) {
    in >> r.n >> r.a >> r.b >> r.c >> r.d >> r.x0 >> r.y0 >> r.z0 >> r.u0 >> r.x1 >> r.y1 >> r.z1 >> r.u1;
    std::cout << " x0 " << r.x0 << " y0 " << r.y0 << " z0 " << r.z0 << " u0 " << r.u0 << "\r\n" << std::flush;
    std::cout << " x1 " << r.x1 << " y1 " << r.y1 << " z1 " << r.z1 << " u1 " << r.u1 << "\r\n" << std::flush;

    const kernel::KernelResult a = reference::runCase(sumsA, r);
    std::cout << " Test   " << i << " n = " << r.n << " end \r\n" << std::flush;
    writeResults(std::cout, a);
    // gout receives the first run only and tout the second, while the console shows both.
    gout << " Test   " << i << " n = " << r.n << " end \r\n" << std::flush;
    writeResults(gout, a);

    const kernel::KernelResult b = reference::runCase(sumsB, r);
    tout << " Test   " << i << " n = " << r.n << " end \r\n" << std::flush;
    writeResults(tout, b);
    writeResults(std::cout, b);

    const double pa[4] = {a.x, a.y, a.z, a.u};
    const double pb[4] = {b.x, b.y, b.z, b.u};
    const char* names[4] = {" x", " y", " z", " u"};
    for (int s = 0; s < 4; ++s) {
      const bool ok = agree(pa[s], pb[s]);
      cn[s] += ok ? 1 : 0;
      // The four verdicts share one line, ended only after u, as in " x ok  y ok  z bad  u ok".
      std::cout << names[s] << (ok ? " ok " : " bad ") << (s == 3 ? " \r\n" : "");
    }
    std::cout << std::flush;
  }
  std::cout << " cnx " << cn[0] << " cny " << cn[1] << " cnz " << cn[2] << " cnu " << cn[3] << "\r\n" << std::flush;
  std::cout << " n  " << r.n << " end cn\r\n" << std::flush;
  tout << " x " << cn[0] << " y " << cn[1] << " z " << cn[2] << " u " << cn[3] << "\r\n" << std::flush;
  tout << " n  " << r.n << " end cn \r\n" << std::flush;
  // A failed write stays recorded in its stream, so one test at the end covers all earlier lines.
  // Disagreements show in the counts and leave the exit code alone.
  return gout && tout ? 0 : -1;
}
