// The programs run as child processes of the test through CreateProcess,
// their standard streams handles that the child inherits: a file, a pipe, or
// none at all for a stream the program is started without.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

namespace testing_support {
namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted when empty or holding a blank or a quote, a quote escaped by a
// backslash, and the backslashes before a quote or the closing quote doubled.
std::wstring quotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += character;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// A handle the child inherits, closed here when the object goes.
class InheritedHandle {
 public:
  InheritedHandle() = default;
  explicit InheritedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  InheritedHandle(const InheritedHandle&) = delete;
  InheritedHandle& operator=(const InheritedHandle&) = delete;
  ~InheritedHandle() { close(); }
  HANDLE get() const { return handle_; }
  void reset(HANDLE handle) {
    close();
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }
  void close() {
    if (handle_ != nullptr) {
      ::CloseHandle(handle_);
      handle_ = nullptr;
    }
  }

 private:
  HANDLE handle_ = nullptr;
};

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

HANDLE openForChild(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

long peakWorkingSetKiB(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return ::GetProcessMemoryInfo(process, &counters, sizeof counters)
             ? static_cast<long>(counters.PeakWorkingSetSize / 1024)
             : 0;
}

ProgramRun runAndWait(const std::string& program, const ScratchDirectory& directory, const char* stdoutPath,
                      const std::vector<std::string>& arguments, const std::chrono::milliseconds* timeLimit,
                      const std::function<bool()>& stopWhen, const StandardStreams& streams = {}) {
  // The path made absolute here: CreateProcess would look for a relative one
  // from the child's working directory.
  const std::filesystem::path executable = std::filesystem::absolute(program);
  std::wstring commandLine = quotedArgument(executable.wstring());
  for (const std::string& argument : arguments) {
    commandLine += L" " + quotedArgument(std::filesystem::path(argument).wstring());
  }

  const std::filesystem::path outCapture =
      directory.path().parent_path() / (directory.path().filename().string() + ".stdout");
  const std::filesystem::path errCapture =
      directory.path().parent_path() / (directory.path().filename().string() + ".stderr");
  InheritedHandle input(openForChild("NUL", GENERIC_READ, OPEN_EXISTING));
  InheritedHandle output;
  InheritedHandle pipeReader;
  if (streams.outputReaderTakes > 0) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    SECURITY_ATTRIBUTES attributes = inheritable();
    if (!::CreatePipe(&reader, &writer, &attributes, 0)) {
      throw std::runtime_error("CreatePipe failed");
    }
    ::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    pipeReader.reset(reader);
    output.reset(writer);
  } else {
    output.reset(openForChild(stdoutPath != nullptr ? std::filesystem::path(stdoutPath) : outCapture, GENERIC_WRITE,
                              CREATE_ALWAYS));
  }
  InheritedHandle error(openForChild(errCapture, GENERIC_WRITE, CREATE_ALWAYS));
  if (input.get() == nullptr || output.get() == nullptr || error.get() == nullptr) {
    throw std::runtime_error("cannot open the child's standard streams");
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams.inputClosed ? nullptr : input.get();
  startup.hStdOutput = streams.outputClosed ? nullptr : output.get();
  startup.hStdError = streams.errorClosed ? nullptr : error.get();
  // Under wine a start now and then fails for a reason of wine's own (seen
  // once, in a CI run on a busy machine): a failed start is tried again
  // before it fails the test.
  PROCESS_INFORMATION child{};
  for (unsigned attempt = 0;; ++attempt) {
    if (::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         directory.path().c_str(), &startup, &child)) {
      break;
    }
    if (attempt == 2) {
      throw std::runtime_error("CreateProcess failed for " + program + " (error " + std::to_string(::GetLastError()) +
                               ")");
    }
    ::Sleep(100u << attempt);
  }
  ::CloseHandle(child.hThread);
  InheritedHandle process(child.hProcess);
  // Only the child holds its streams now, so a pipe's reader sees the end.
  input.close();
  output.close();
  error.close();

  std::string piped;
  if (pipeReader.get() != nullptr) {
    piped.resize(streams.outputReaderTakes);
    std::size_t got = 0;
    DWORD part = 0;
    while (got < piped.size() &&
           ::ReadFile(pipeReader.get(), piped.data() + got, static_cast<DWORD>(piped.size() - got), &part, nullptr) &&
           part > 0) {
      got += part;
    }
    piped.resize(got);
    pipeReader.close();
  }

  ProgramRun run;
  if (timeLimit == nullptr) {
    ::WaitForSingleObject(process.get(), INFINITE);
  } else {
    const auto deadline = std::chrono::steady_clock::now() + *timeLimit;
    while (::WaitForSingleObject(process.get(), 1) == WAIT_TIMEOUT) {
      // wine counts the memory of a running process only.
      run.peakResidentKiB = std::max(run.peakResidentKiB, peakWorkingSetKiB(process.get()));
      if (std::chrono::steady_clock::now() >= deadline || (stopWhen && stopWhen())) {
        ::TerminateProcess(process.get(), killedExitStatus);
        run.stopped = true;
        ::WaitForSingleObject(process.get(), INFINITE);
        break;
      }
    }
  }
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.get(), &exitCode);
  // The programs return -1, which a POSIX shell sees as 255; any other code
  // above 255 stays as it is, and fails the tests.
  run.exitStatus = exitCode == 0xffffffffu ? 255 : static_cast<int>(exitCode);
  run.peakResidentKiB = std::max(run.peakResidentKiB, peakWorkingSetKiB(process.get()));
  if (streams.outputReaderTakes > 0) {
    run.standardOutput = piped;
  } else if (stdoutPath == nullptr) {
    run.standardOutput = readWholeFile(outCapture);
  }
  run.standardError = readWholeFile(errCapture);
  std::error_code ignored;
  std::filesystem::remove(outCapture, ignored);
  std::filesystem::remove(errCapture, ignored);
  return run;
}

}  // namespace

bool programsRunEmulated() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ProgramRun runProgram(const std::string& program, const ScratchDirectory& directory, const char* stdoutPath,
                      const std::vector<std::string>& arguments) {
  return runAndWait(program, directory, stdoutPath, arguments, nullptr, {});
}

ProgramRun runProgramWithStreams(const std::string& program, const ScratchDirectory& directory,
                                 const StandardStreams& streams) {
  return runAndWait(program, directory, nullptr, {}, nullptr, {}, streams);
}

ProgramRun runProgramUntil(const std::string& program, const ScratchDirectory& directory,
                           std::chrono::milliseconds timeLimit, const std::function<bool()>& stopWhen,
                           const char* stdoutPath) {
  return runAndWait(program, directory, stdoutPath, {}, &timeLimit, stopWhen);
}

}  // namespace testing_support
