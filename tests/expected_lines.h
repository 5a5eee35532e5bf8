#pragma once
// The report lines the end-to-end tests expect, shared so that each is
// written down once. The basic case is the first case of examples/ins.dat;
// run again and again, it gives other results on the sums that grow.

#include <fstream>
#include <string>

namespace testing_support {

inline const std::string basicCase = "3 1 2 3 4 1 2 3 4 5 6 7 8\n";
// Its results line as the first, second and third case of a run.
inline const std::string firstRun = " x 1.93103 y 0.72549 z 23.2684 u 0.969231\r\n";
inline const std::string secondRun = " x 1.01818 y 0.406593 z 29.1373 u 0.512195\r\n";
inline const std::string thirdRun = " x 0.691358 y 0.282443 z 35.0919 u 0.348066\r\n";  // 56/81, 37/131, 63/181

inline std::string header(long caseIndex, long stepCount) {
  return " Test   " + std::to_string(caseIndex) + " n = " + std::to_string(stepCount) + " end \r\n";
}

// twinrun: the echo of the basic case's start terms, the verdict line of
// two equal results, and the closing lines when every case agreed.
inline const std::string basicEcho = " x0 1 y0 2 z0 3 u0 4\r\n x1 5 y1 6 z1 7 u1 8\r\n";
inline const std::string agreement = " x ok  y ok  z ok  u ok  \r\n";

inline std::string consoleSummary(long cases, long lastStepCount) {
  const std::string count = std::to_string(cases);
  return " cnx " + count + " cny " + count + " cnz " + count + " cnu " + count + "\r\n n  " +
         std::to_string(lastStepCount) + " end cn\r\n";
}

inline std::string toutSummary(long cases, long lastStepCount) {
  const std::string count = std::to_string(cases);
  return " x " + count + " y " + count + " z " + count + " u " + count + "\r\n n  " + std::to_string(lastStepCount) +
         " end cn \r\n";
}

// The first lines of --version: "PROGRAM (PACKAGE) VERSION", then the
// copyright line of LICENSE, the file that grants the licence.
inline std::string versionHead(const std::string& program) {
  std::ifstream licence(RECURRENCE_LICENSE_PATH);
  std::string line;
  while (std::getline(licence, line) && line.rfind("Copyright ", 0) != 0) {
  }
  return program + " (recurrence) " RECURRENCE_VERSION "\r\n" + line + "\r\n";
}

}  // namespace testing_support
