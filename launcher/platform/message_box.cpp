#include "launcher/platform/message_box.h"

#include <windows.h>

#include "launcher/platform/system_library.h"

static bool leadsAnywhere(DWORD stream) {
  HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool platformReportIsUnseen() {
  if (GetConsoleWindow() != nullptr) return false;
  return !leadsAnywhere(STD_OUTPUT_HANDLE) && !leadsAnywhere(STD_ERROR_HANDLE);
}

typedef int(WINAPI* MessageBoxFunction)(HWND, LPCWSTR, LPCWSTR, UINT);
typedef HWINSTA(WINAPI* WindowStationFunction)();
typedef BOOL(WINAPI* ObjectInformationFunction)(HANDLE, int, PVOID, DWORD, LPDWORD);

// Whether this process's window station is the interactive one that a
// person sees (WSF_VISIBLE), not a service's.
static bool windowStationVisible() {
  auto station = reinterpret_cast<WindowStationFunction>(
      platformSystemFunction(kPlatformLibraryUser32, "GetProcessWindowStation"));
  auto information = reinterpret_cast<ObjectInformationFunction>(
      platformSystemFunction(kPlatformLibraryUser32, "GetUserObjectInformationW"));
  if (station == nullptr || information == nullptr) return false;
  HWINSTA current = station();
  USEROBJECTFLAGS flags;
  ZeroMemory(&flags, sizeof flags);
  DWORD needed = 0;
  if (current == nullptr || !information(current, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

enum : DWORD { kTextCapacity = 8192, kModulePathCapacity = 4097 };

void platformShowReportBox(const char* text) {
  auto messageBox =
      reinterpret_cast<MessageBoxFunction>(platformSystemFunction(kPlatformLibraryUser32, "MessageBoxW"));
  if (messageBox == nullptr || !windowStationVisible()) return;
  static wchar_t wide[kTextCapacity];
  DWORD length = 0;
  for (; text[length] != '\0' && length + 1 < kTextCapacity; ++length) {
    wide[length] = static_cast<unsigned char>(text[length]);
  }
  wide[length] = L'\0';
  // The title: the executable's file name, after the last backslash.
  static wchar_t module[kModulePathCapacity];
  DWORD moduleLength = GetModuleFileNameW(nullptr, module, kModulePathCapacity);
  if (moduleLength >= kModulePathCapacity) moduleLength = 0;
  module[moduleLength] = L'\0';
  const wchar_t* title = module;
  for (const wchar_t* unit = module; *unit != L'\0'; ++unit) {
    if (*unit == L'\\') title = unit + 1;
  }
  messageBox(nullptr,  // no owner window
             wide, title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
