#include "launcher/platform/directories.h"

#include <windows.h>

uint32_t platformCreateDirectory(const wchar_t* path) {
  if (CreateDirectoryW(path, nullptr)) return 0;
  return GetLastError();
}
