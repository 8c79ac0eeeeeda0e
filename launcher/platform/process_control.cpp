#include "launcher/platform/process_control.h"

#include <windows.h>

uint32_t platformWaitForProcess(PlatformHandle process, uint32_t timeoutMs) {
  return WaitForSingleObject(process, timeoutMs);
}

void platformTerminateProcess(PlatformHandle process, uint32_t exitCode) {
  TerminateProcess(process, exitCode);
}

bool platformProcessExitCode(PlatformHandle process, uint32_t* exitCode) {
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return false;
  *exitCode = code;
  return true;
}

void platformCloseProcessHandle(PlatformHandle handle) { CloseHandle(handle); }
