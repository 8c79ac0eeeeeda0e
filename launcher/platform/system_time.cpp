#include "launcher/platform/system_time.h"

#include <windows.h>

uint64_t platformSystemTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
