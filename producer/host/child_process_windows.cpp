#include "producer/host/child_process.h"

#include <windows.h>

#include "producer/host/child_process_parts.h"
#include "producer/host/errors.h"

namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

// One argument as the C runtime's parser of a command line reads it back.
std::wstring quotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

ChildOutcome runWindowsCommand(std::wstring commandLine, bool captured) {
  ChildOutcome outcome;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (captured) {
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
      outcome.ending = "could not be started (no pipe)";
      return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
  }
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                &process);
  if (writeEnd) CloseHandle(writeEnd);
  if (!started) {
    if (readEnd) CloseHandle(readEnd);
    outcome.ending = "could not be started (error " + std::to_string(GetLastError()) + ")";
    return outcome;
  }
  if (readEnd) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      if (outcome.output.size() < kKeptChildOutput) outcome.output.append(buffer, got);
    }
    CloseHandle(readEnd);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  outcome.succeeded = code == 0;
  outcome.ending = "exit status " + std::to_string(code);
  return outcome;
}

}  // namespace

char pathListSeparator() { return ';'; }

std::vector<std::string> programSuffixes() { return {".exe", ".cmd", ".bat", ""}; }

bool isRunnableFile(const std::string& candidate) {
  DWORD attributes = GetFileAttributesW(wide(candidate).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ChildOutcome runCapturedProgram(const std::vector<std::string>& arguments) {
  std::wstring commandLine;
  for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? L"" : L" ") + quotedArgument(wide(argument));
  return runWindowsCommand(commandLine, true);
}

ChildOutcome runShellCommand(const std::string& commandLine) {
  // /d: no AutoRun commands; /s with the outer quotes: cmd takes the line between them as it stands.
  return runWindowsCommand(L"cmd.exe /d /s /c \"" + wide(commandLine) + L"\"", false);
}

std::string quoteForShell(const std::string& path) {
  if (path.find_first_of("\"%!") != std::string::npos) {
    throw ProducerError(path + ": holds '\"', '%' or '!', which cmd would not read as part of a path; "
                        "set TMP to a folder without them");
  }
  return "\"" + path + "\"";
}
