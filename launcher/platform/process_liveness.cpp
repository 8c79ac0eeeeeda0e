#include "launcher/platform/process_liveness.h"

#include <windows.h>

// Whether `process` was created after `namedAt`; false when unknown.
static bool createdAfter(HANDLE process, uint64_t namedAt) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  uint64_t creation = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return creation > namedAt;
}

bool platformProcessMayBeRunning(uint32_t processId, uint64_t namedAt) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT && !createdAfter(process, namedAt);
  CloseHandle(process);
  return running;
}
