#include "platform/handle_identity.h"

#include <windows.h>

uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
  *attributes = basic.FileAttributes;
  return 0;
}

uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath) {
  DWORD length = GetFinalPathNameByHandleW(handle, finalPath, kPlatformFinalPathCapacity,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0) return GetLastError();
  if (length >= kPlatformFinalPathCapacity) return ERROR_INSUFFICIENT_BUFFER;
  return 0;
}
