#include "launcher/platform/file_prefix.h"

#include <windows.h>

bool platformReadFilePrefix(PlatformHandle file, uint8_t* buffer, uint32_t capacity, uint32_t* size) {
  *size = 0;
  // A file read in one call gives what it has up to the count: a shorter
  // file ends the read early, which is not a failure.
  DWORD read = 0;
  if (!ReadFile(file, buffer, capacity, &read, nullptr)) return false;
  *size = read;
  return true;
}
