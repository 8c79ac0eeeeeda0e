#include "launcher/platform/token_elevation.h"

#include <windows.h>

uint32_t platformTokenIsElevated(bool* elevated) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
  TOKEN_ELEVATION elevation;
  DWORD length = 0;
  BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length);
  DWORD error = read ? 0 : GetLastError();
  CloseHandle(token);
  if (error == 0) *elevated = elevation.TokenIsElevated != 0;
  return error;
}

bool platformRunsUnderWine() {
  // ntdll is in every process; its Windows build has no such export.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
