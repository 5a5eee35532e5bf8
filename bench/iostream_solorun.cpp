// iostream_solorun: solorun as a user would write it with the standard
// streams: >> to read, setprecision(6) to print, a flush per line, the kernel
// statements in plain long double (reference/long_double_recurrence.h). The
// baseline of the end-to-end timings; its output matches solorun's except
// that it writes -0 where solorun writes 0.

#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iostream>

#include "reference/long_double_recurrence.h"

int main() {
  std::ifstream in("ins.dat");
  std::ofstream out("out.dat", std::ios::binary);
  if (!in || !out) {
    std::cout << " file not open \r\n" << std::flush;
    return -1;
  }
  std::cout << std::setprecision(6);
  out << std::setprecision(6);

  std::int32_t count = 0;
  in >> count;
  out << count << "\r\n" << std::flush;
  reference::Sums sums;
  kernel::CaseRecord r;
  for (std::int32_t i = 0; i < count; ++i) {
    in >> r.n >> r.a >> r.b >> r.c >> r.d >> r.x0 >> r.y0 >> r.z0 >> r.u0 >> r.x1 >> r.y1 >> r.z1 >> r.u1;
    const kernel::KernelResult k = reference::runCase(sums, r);
    for (std::ostream* s : {static_cast<std::ostream*>(&out), &std::cout}) {
      *s << " Test   " << i << " n = " << r.n << " end \r\n" << std::flush;
      *s << " x " << k.x << " y " << k.y << " z " << k.z << " u " << k.u << "\r\n" << std::flush;
    }
  }
  return out ? 0 : -1;
}
