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
    // As GNU tools print it: program, package and version, then the
    // copyright line and the licence.
    console.writeText(program);
    console.writeText(" (" RECURRENCE_PACKAGE ") " RECURRENCE_VERSION "\n" RECURRENCE_COPYRIGHT
                      "\n"
                      "License MIT: <https://opensource.org/license/mit>.\n"
                      "This is free software: you are free to change and redistribute it.\n"
                      "There is NO WARRANTY, to the extent permitted by law.\n");
  }
  console.flush();
  return finalExitStatus(program, 0, {{"standard output", console.hadWriteError()}});
}

}  // namespace process
