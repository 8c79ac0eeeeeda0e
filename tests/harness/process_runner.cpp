#include "tests/harness/process_runner.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

namespace {

struct CaseInsensitiveLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  }
};

// A Unicode environment block: the caller's variables with the run's
// changes, sorted as Windows expects, each "NAME=VALUE\0", then one more NUL.
std::wstring environmentBlock(const ProcessRun& run) {
  std::map<std::wstring, std::wstring, CaseInsensitiveLess> variables;
  std::vector<std::wstring> hidden;  // "=C:=C:\..." entries keep their place
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p != 0; p += wcslen(p) + 1) {
    std::wstring entry(p);
    size_t equals = entry.find(L'=', 1);
    if (entry[0] == L'=') {
      hidden.push_back(entry);
    } else if (equals != std::wstring::npos) {
      variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& name : run.removeEnvironment) variables.erase(name);
  for (const auto& [name, value] : run.setEnvironment) {
    variables.erase(name);
    variables[name] = value;
  }
  std::wstring block;
  for (const auto& entry : hidden) block += entry + L'\0';
  for (const auto& [name, value] : variables) block += name + L'=' + value + L'\0';
  block += L'\0';
  return block;
}

void drainPipe(HANDLE pipe, std::string* sink) {
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    sink->append(buffer, count);
  }
}

// The runner sends console control events to every process of its console,
// itself included; it must survive its own events.
BOOL WINAPI claimEvent(DWORD) { return TRUE; }

// Keeps the largest PeakWorkingSetSize and PeakPagefileUsage that the
// system reports for the process. Windows still reports them after the end;
// Wine only while the process runs.
void samplePeakWorkingSet(HANDLE process, ProcessResult* result) {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process, &counters, sizeof counters)) {
    result->peakWorkingSetBytes =
        std::max<uint64_t>(result->peakWorkingSetBytes, counters.PeakWorkingSetSize);
    result->peakPagefileBytes =
        std::max<uint64_t>(result->peakPagefileBytes, counters.PeakPagefileUsage);
  }
}

// Waits up to timeoutMs for the process, sampling its peak working set
// every 10 ms.
DWORD waitSamplingPeakWorkingSet(HANDLE process, uint32_t timeoutMs, ProcessResult* result) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    samplePeakWorkingSet(process, result);
    DWORD waited = WaitForSingleObject(process, 10);
    if (waited != WAIT_TIMEOUT || GetTickCount64() >= deadline) return waited;
  }
}

// Calls `when` every 5 ms until it holds (true) or the process ends or the
// time is up (false).
bool waitUntil(HANDLE process, uint32_t timeoutMs, const std::function<bool()>& when) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (when()) return true;
    if (WaitForSingleObject(process, 5) != WAIT_TIMEOUT) return false;
    if (GetTickCount64() >= deadline) return false;
  }
}

}  // namespace

std::wstring quoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

ProcessResult runProcess(const ProcessRun& run) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (run.connectStandardStreams) {
    CreatePipe(&outRead, &outWrite, &inheritable, 0);
    CreatePipe(&errRead, &errWrite, &inheritable, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
  } else {
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three null
  }

  if (run.ctrlEventType >= 0) SetConsoleCtrlHandler(claimEvent, TRUE);
  std::wstring environment = environmentBlock(run);
  std::vector<wchar_t> commandLine(run.commandLine.begin(), run.commandLine.end());
  commandLine.push_back(0);
  PROCESS_INFORMATION info = {};
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  BOOL created = CreateProcessW(
      run.application.empty() ? nullptr : run.application.c_str(), commandLine.data(),
      nullptr, nullptr,
      TRUE,  // inherit the pipe ends (and the console, when there is one)
      CREATE_UNICODE_ENVIRONMENT, environment.data(),
      run.workingDirectory.empty() ? nullptr : run.workingDirectory.c_str(), &startup, &info);
  if (!created) result.startError = GetLastError();
  // The child holds its own copies of the write ends; ours must go, or the
  // reads below would never see the end of the streams.
  if (outWrite) CloseHandle(outWrite);
  if (errWrite) CloseHandle(errWrite);
  if (!created) {
    if (outRead) CloseHandle(outRead);
    if (errRead) CloseHandle(errRead);
    return result;
  }
  result.started = true;
  result.processId = info.dwProcessId;
  CloseHandle(info.hThread);
  if (run.onStart) run.onStart(info.dwProcessId);

  std::thread outReader, errReader;
  if (run.connectStandardStreams) {
    outReader = std::thread(drainPipe, outRead, &result.standardOutput);
    errReader = std::thread(drainPipe, errRead, &result.standardError);
  }
  DWORD waited = WAIT_TIMEOUT;
  if (run.ctrlEventType >= 0 && run.ctrlEventWhen) {
    if (waitUntil(info.hProcess, run.timeoutMs, run.ctrlEventWhen)) {
      result.triggered = true;
      GenerateConsoleCtrlEvent(static_cast<DWORD>(run.ctrlEventType), 0);
    }
  } else if (run.ctrlEventType >= 0) {
    waited = WaitForSingleObject(info.hProcess, run.ctrlEventDelayMs);
    if (waited == WAIT_TIMEOUT) GenerateConsoleCtrlEvent(static_cast<DWORD>(run.ctrlEventType), 0);
  }
  if (run.terminateWhen && waitUntil(info.hProcess, run.timeoutMs, run.terminateWhen)) {
    result.triggered = true;
    TerminateProcess(info.hProcess, kTerminatedByRunner);
  }
  if (waited != WAIT_OBJECT_0 && run.samplePeakWorkingSet) {
    waited = waitSamplingPeakWorkingSet(info.hProcess, run.timeoutMs, &result);
  }
  if (waited != WAIT_OBJECT_0) waited = WaitForSingleObject(info.hProcess, run.timeoutMs);
  if (waited != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(info.hProcess, 0xDEAD);
    WaitForSingleObject(info.hProcess, INFINITE);
  }
  QueryPerformanceCounter(&end);
  result.startCounter = start.QuadPart;
  result.endCounter = end.QuadPart;
  result.counterFrequency = frequency.QuadPart;
  result.elapsedMs = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                     static_cast<double>(frequency.QuadPart);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  result.exitCode = code;
  if (run.samplePeakWorkingSet) samplePeakWorkingSet(info.hProcess, &result);
  CloseHandle(info.hProcess);
  // A grandchild that inherited the pipes keeps them open; the readers end
  // when the last writer is gone.
  if (outReader.joinable()) outReader.join();
  if (errReader.joinable()) errReader.join();
  if (outRead) CloseHandle(outRead);
  if (errRead) CloseHandle(errRead);
  return result;
}
