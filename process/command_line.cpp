#include "process/command_line.h"

#include <string_view>

#include "formats/report_writer.h"
#include "process/run_status.h"

namespace process {

std::optional<int> answerInformationRequest(int argc, const char* const argv[], const char* program,
                                            const char* usage) {
  if (argc != 2) {
    return std::nullopt;
  }
  const std::string_view argument = argv[1];
  if (argument != "--help" && argument != "--version") {
    return std::nullopt;
  }
  formats::ReportWriter console{formats::ReportWriter::StandardOutput{}};
  if (argument == "--help") {
    console.writeText(usage);
  } else {
    console.writeText(program);
    console.writeText(" " RECURRENCE_VERSION "\n");
  }
  console.flush();
  return finalExitStatus(program, 0, {{"standard output", console.hadWriteError()}});
}

}  // namespace process
