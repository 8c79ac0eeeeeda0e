#include "tests/harness/unix_links.h"

#include <windows.h>

#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"

typedef char*(CDECL* UnixFileNameCall)(const wchar_t* windowsPath);

std::string unixPathOf(const std::wstring& windowsPath) {
  auto call = reinterpret_cast<UnixFileNameCall>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (call == nullptr) return {};
  char* path = call(windowsPath.c_str());
  if (path == nullptr) return {};
  std::string result = path;
  HeapFree(GetProcessHeap(), 0, path);
  return result;
}

// Runs a Unix program with `arguments` (Unix paths, quoted as needed).
static bool runUnix(const wchar_t* program, const std::wstring& arguments) {
  ProcessRun run;
  run.application = std::wstring(L"Z:") + program;
  for (wchar_t& unit : run.application) unit = unit == L'/' ? L'\\' : unit;
  run.commandLine = std::wstring(program) + L" " + arguments;
  ProcessResult result = runProcess(run);
  return result.started && result.exitCode == 0;
}

bool makeUnixSymbolicLink(const std::wstring& destination, const std::wstring& link) {
  std::string from = unixPathOf(destination), at = unixPathOf(link);
  if (from.empty() || at.empty()) return false;
  return runUnix(L"/bin/ln", L"-s " + quoteArgument(widen(from)) + L" " + quoteArgument(widen(at)));
}

bool removeUnixLink(const std::wstring& link) {
  std::string at = unixPathOf(link);
  if (at.empty()) return false;
  return runUnix(L"/bin/rm", L"-f " + quoteArgument(widen(at)));
}
