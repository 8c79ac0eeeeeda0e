#include "launcher/platform/console.h"

#include <windows.h>

bool platformAddConsoleHandler(PlatformConsoleHandler handler) {
  // On x86-64 WINAPI is the one calling convention, and DWORD and BOOL have
  // the widths of uint32_t and int, so the routine types are interchangeable.
  return SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(handler), TRUE) != 0;
}
