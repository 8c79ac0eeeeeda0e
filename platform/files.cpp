#include "platform/files.h"

#include <windows.h>

PlatformHandle platformCreateFileForWriting(const wchar_t* path) {
  return CreateFileW(path, GENERIC_WRITE,
                     FILE_SHARE_READ,  // others may read meanwhile, never write or delete
                     nullptr,
                     CREATE_ALWAYS,  // a new file, or an existing one truncated
                     0,              // no flags or attributes of our own
                     nullptr);
}

uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length) {
  DWORD written = 0;
  if (WriteFile(file, bytes, length, &written, nullptr)) return 0;
  return GetLastError();
}

void platformCloseHandle(PlatformHandle handle) { CloseHandle(handle); }
