#include "launcher/platform/files.h"

#include <windows.h>

uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length) {
  DWORD written = 0;
  if (WriteFile(file, bytes, length, &written, nullptr)) return 0;
  return GetLastError();
}

void platformCloseHandle(PlatformHandle handle) { CloseHandle(handle); }
