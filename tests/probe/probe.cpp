// probe.exe: a child program for tests and benchmarks. Put it into a payload
// as the first entry; it records what it received from the launcher into a
// report file and ends the way the test asks. Everything is controlled
// through its environment (which the launcher passes on), so the command
// line stays free for the test's own text.
//
// Environment:
//   PROBE_REPORT=PATH      write the report there (UTF-8, created afresh;
//                          without it nothing is written)
//   PROBE_STARTS=PATH      append "started=PID" and a line break to PATH
//                          (created when missing) before anything else, so
//                          that the file counts every start of a probe (its
//                          helper below does not count)
//   PROBE_EXIT_CODE=N      end with N: decimal or 0x hex, all 32 bits
//                          (default 0)
//   PROBE_SLEEP_MS=MS      stay alive this long before ending (default 0)
//   PROBE_IGNORE_CTRL=1    claim every console control event and go on
//   PROBE_CTRL_EXIT_MS=MS  on a console control event: claim it, wait MS,
//                          then end with PROBE_EXIT_CODE
//                          (without either, events are recorded and left to
//                          the default handling, which ends the probe)
//   PROBE_STDOUT=TEXT, PROBE_STDERR=TEXT
//                          written (UTF-8, no line break added) to the
//                          standard output / error handle it was given
//   PROBE_HELPER=PATH      a probe.exe outside the directory under test (the
//                          build's bin/probe.exe), used for the two helper
//                          jobs below; it runs detached from any console,
//                          so console events do not reach it
//   PROBE_WATCH=1          the helper waits for this probe to end and
//                          appends "observed-exit-code=N" to the report: the
//                          exit code however the probe ended (forced ends
//                          included); "watching=1" once the helper runs
//   PROBE_HOLD_FILE=NAME   open NAME (relative: in the probe's own
//                          directory; created when missing) without delete
//                          sharing and hand the open handle to the helper,
//                          which keeps it open PROBE_HOLD_MS (default 5000)
//                          after the probe has started it
//   PROBE_BESIDE_ARGV0=NAME
//                          open NAME in the folder of argv[0] (as a program
//                          that finds its files through its own name does):
//                          "beside-argv0=1" when it opens, else
//                          "beside-argv0=0" and the probe ends with 3 at once
//   PROBE_LOAD_DLL=NAME    LoadLibraryW(NAME) with the standard search order
//                          (the probe's own folder first); "loaded-dll=1"
//                          when it stayed loaded, "loaded-dll=0" when not
//
// Report: one "key=value" line per fact; in values '%', CR and LF are
// written as %25, %0D and %0A. Keys, in order:
//   pid, module (the probe's own path), command-line (GetCommandLineW,
//   exactly), argv0 (the runtime's argv[0]), cwd (GetCurrentDirectoryW), parent / binary (the values of
//   KESTAV_ONEFILE_PARENT / KESTAV_ONEFILE_BINARY; the key is missing when
//   the variable is not set), stdin-type, stdout-type, stderr-type
//   (GetFileType of each standard handle, or "none" for a null or invalid
//   one), start-qpc and qpc-frequency (QueryPerformanceCounter at entry, for
//   timing the launch from a caller's own counter), start-filetime
//   (GetSystemTimePreciseAsFileTime at entry); then, as they happen:
//   "watching=1", "ctrl-event=N" per console event, "exit=N" right before
//   the probe ends by itself, and the helper's "observed-exit-code=N".
// tests/probe/probe_report.h reads the report.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name, bool* present = nullptr) {
  SetLastError(0);
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    if (present) *present = GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    return L"";
  }
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length);
  if (present) *present = true;
  return value;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

std::string escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else out += c;
  }
  return out;
}

std::wstring reportPath;

void appendToFile(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void appendToReport(const std::string& text) {
  if (!reportPath.empty()) appendToFile(reportPath, text);
}

void report(const char* key, const std::string& value) {
  appendToReport(std::string(key) + "=" + escaped(value) + "\n");
}

void report(const char* key, const std::wstring& value) { report(key, utf8(value)); }

std::string handleType(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  return std::to_string(GetFileType(handle));
}

uint32_t number(const std::wstring& text, uint32_t fallback) {
  if (text.empty()) return fallback;
  return static_cast<uint32_t>(wcstoul(text.c_str(), nullptr, 0));
}

uint32_t exitCode = 0;
uint32_t ctrlExitMs = 0;
bool ctrlExit = false;
bool ignoreCtrl = false;

[[noreturn]] void endProbe() {
  report("exit", std::to_string(exitCode));
  ExitProcess(exitCode);
}

BOOL WINAPI onConsoleEvent(DWORD type) {
  report("ctrl-event", std::to_string(type));
  if (ctrlExit) {
    Sleep(ctrlExitMs);
    endProbe();
  }
  return ignoreCtrl ? TRUE : FALSE;
}

void writeTo(DWORD which, const std::wstring& text) {
  if (text.empty()) return;
  std::string bytes = utf8(text);
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Starts the helper with an inherited handle; the helper gets no console and
// none of the probe's standard handles, so it neither sees console events nor
// keeps a caller's pipes open.
bool startHelper(const std::wstring& helper, const std::wstring& arguments) {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SetHandleInformation(GetStdHandle(which), HANDLE_FLAG_INHERIT, 0);
  }
  std::wstring commandLine = L"probe-helper " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (CreateProcessW(helper.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                     nullptr, nullptr, &startup, &started)) {
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
  }
  report("helper-error", std::to_string(GetLastError()));
  return false;
}

HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  return copy;
}

std::wstring ownDirectory() {
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  std::wstring full(path, length);
  return full.substr(0, full.find_last_of(L'\\'));
}

// "probe-helper watch HANDLE" or "probe-helper hold HANDLE MS".
int runHelper(int argc, wchar_t** argv) {
  if (argc < 3) return 124;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(wcstoull(argv[2], nullptr, 10)));
  if (wcscmp(argv[1], L"watch") == 0) {
    WaitForSingleObject(handle, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(handle, &code)) report("observed-exit-code", std::to_string(code));
    return 0;
  }
  if (wcscmp(argv[1], L"hold") == 0 && argc >= 4) {
    Sleep(number(argv[3], 5000));
    CloseHandle(handle);
    return 0;
  }
  return 124;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  LARGE_INTEGER startCounter, frequency;
  QueryPerformanceCounter(&startCounter);
  QueryPerformanceFrequency(&frequency);
  FILETIME startTime;
  GetSystemTimePreciseAsFileTime(&startTime);

  reportPath = variable(L"PROBE_REPORT");
  if (argc >= 1 && wcscmp(argv[0], L"probe-helper") == 0) return runHelper(argc, argv);
  std::wstring startsPath = variable(L"PROBE_STARTS");
  if (!startsPath.empty()) appendToFile(startsPath, "started=" + std::to_string(GetCurrentProcessId()) + "\n");

  exitCode = number(variable(L"PROBE_EXIT_CODE"), 0);
  ignoreCtrl = variable(L"PROBE_IGNORE_CTRL") == L"1";
  std::wstring ctrlExitText = variable(L"PROBE_CTRL_EXIT_MS");
  ctrlExit = !ctrlExitText.empty();
  ctrlExitMs = number(ctrlExitText, 0);
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);

  if (!reportPath.empty()) {
    HANDLE file = CreateFileW(reportPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  report("pid", std::to_string(GetCurrentProcessId()));
  wchar_t module[32768];
  report("module", std::wstring(module, GetModuleFileNameW(nullptr, module, 32768)));
  report("command-line", std::wstring(GetCommandLineW()));
  report("argv0", std::wstring(argc >= 1 ? argv[0] : L""));
  wchar_t directory[32768];
  report("cwd", std::wstring(directory, GetCurrentDirectoryW(32768, directory)));
  bool present = false;
  std::wstring parent = variable(L"KESTAV_ONEFILE_PARENT", &present);
  if (present) report("parent", parent);
  std::wstring binary = variable(L"KESTAV_ONEFILE_BINARY", &present);
  if (present) report("binary", binary);
  report("stdin-type", handleType(STD_INPUT_HANDLE));
  report("stdout-type", handleType(STD_OUTPUT_HANDLE));
  report("stderr-type", handleType(STD_ERROR_HANDLE));
  report("start-qpc", std::to_string(startCounter.QuadPart));
  report("qpc-frequency", std::to_string(frequency.QuadPart));
  report("start-filetime", std::to_string((static_cast<uint64_t>(startTime.dwHighDateTime) << 32) |
                                          startTime.dwLowDateTime));

  writeTo(STD_OUTPUT_HANDLE, variable(L"PROBE_STDOUT"));
  writeTo(STD_ERROR_HANDLE, variable(L"PROBE_STDERR"));

  std::wstring helper = variable(L"PROBE_HELPER");
  if (!helper.empty() && variable(L"PROBE_WATCH") == L"1") {
    HANDLE self = inheritable(GetCurrentProcess());
    if (startHelper(helper, L"watch " + std::to_wstring(reinterpret_cast<uintptr_t>(self)))) {
      report("watching", "1");
    }
    CloseHandle(self);
  }
  std::wstring holdName = variable(L"PROBE_HOLD_FILE");
  if (!helper.empty() && !holdName.empty()) {
    std::wstring path = holdName.find(L':') != std::wstring::npos || holdName[0] == L'\\'
                            ? holdName
                            : ownDirectory() + L"\\" + holdName;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // Read and write sharing only: no one may delete (or rename) the file
    // while it is open.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      report("hold-error", std::to_string(GetLastError()));
    } else {
      startHelper(helper, L"hold " + std::to_wstring(reinterpret_cast<uintptr_t>(held)) + L" " +
                              std::to_wstring(number(variable(L"PROBE_HOLD_MS"), 5000)));
      CloseHandle(held);
      report("holding", utf8(path));
    }
  }

  std::wstring besideName = variable(L"PROBE_BESIDE_ARGV0");
  if (!besideName.empty()) {
    std::wstring folder = argc >= 1 ? argv[0] : L"";
    size_t separator = folder.find_last_of(L"\\/");
    folder.resize(separator == std::wstring::npos ? 0 : separator + 1);
    HANDLE file = CreateFileW((folder + besideName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    report("beside-argv0", file != INVALID_HANDLE_VALUE ? "1" : "0");
    if (file == INVALID_HANDLE_VALUE) return 3;
    CloseHandle(file);
  }

  std::wstring dllName = variable(L"PROBE_LOAD_DLL");
  if (!dllName.empty()) report("loaded-dll", LoadLibraryW(dllName.c_str()) != nullptr ? "1" : "0");

  Sleep(number(variable(L"PROBE_SLEEP_MS"), 0));
  endProbe();
}
