#include "platform/process_start.h"

#include <windows.h>

PlatformHandle platformStandardHandle(PlatformStandardStream stream) {
  static const DWORD kIds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return GetStdHandle(kIds[stream]);
}

wchar_t* platformCommandLine() { return GetCommandLineW(); }

bool platformStartProcess(const wchar_t* application, wchar_t* commandLine,
                          const PlatformChildStreams& streams, PlatformHandle* process,
                          PlatformHandle* thread, uint32_t* error) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and no show-window request
  startup.hStdInput = streams.input;
  startup.hStdOutput = streams.output;
  startup.hStdError = streams.error;
  PROCESS_INFORMATION started;
  ZeroMemory(&started, sizeof started);
  BOOL created = CreateProcessW(application,
                                commandLine,  // the caller's full command line, unchanged
                                nullptr, nullptr,
                                TRUE,  // the child inherits the inheritable handles
                                // suspended: it runs once the caller resumes
                                // it, after it is placed in its job
                                NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED,
                                nullptr,  // the child gets a copy of this environment
                                nullptr,  // and this process's current directory
                                &startup, &started);
  if (!created) {
    *error = GetLastError();
    return false;
  }
  *process = started.hProcess;
  *thread = started.hThread;
  return true;
}

uint32_t platformResumeThread(PlatformHandle thread) {
  if (ResumeThread(thread) != static_cast<DWORD>(-1)) return 0;
  return GetLastError();
}
