#include "launcher/platform/temp_path.h"

#include <windows.h>

void platformTempPath(wchar_t* buffer, uint32_t capacity) {
  // The count of units written (or needed) is of no interest: a directory
  // that does not fit leaves the buffer as it was.
  GetTempPathW(capacity, buffer);
}
