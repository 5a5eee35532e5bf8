#pragma once
// The command line of both programs. They take no arguments and ignore any
// they are given, with two exceptions, each only as the one argument:
// "--help" writes the program's usage and "--version" the line
// "PROGRAM (PACKAGE) VERSION", the copyright line and the licence to
// standard output, and nothing else happens: no file is opened, created or
// emptied.
//
// answerInformationRequest answers such a request and returns the exit
// status, 0 or, when the answer could not be written, that of a failed write
// (finalExitStatus). For every other command line it does nothing and
// returns no value.

#include <optional>

namespace process {

std::optional<int> answerInformationRequest(int argc, const char* const argv[], const char* program, const char* usage);

}  // namespace process
