#include "launcher/platform/profile_folder.h"

#include <wchar.h>
#include <windows.h>

#include "launcher/platform/system_library.h"

typedef BOOL(WINAPI* ProfileDirectoryFunction)(HANDLE, LPWSTR, LPDWORD);

static const wchar_t kLocalAppDataPart[] = L"\\AppData\\Local";

bool platformLocalAppDataFolder(wchar_t* path, uint32_t capacity) {
  auto profileDirectory = reinterpret_cast<ProfileDirectoryFunction>(
      platformSystemFunction(kPlatformLibraryUserenv, "GetUserProfileDirectoryW"));
  if (profileDirectory == nullptr) return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD length = capacity;
  BOOL found = profileDirectory(token, path, &length);
  CloseHandle(token);
  if (!found) return false;
  size_t used = wcslen(path);
  while (used > 0 && path[used - 1] == L'\\') path[--used] = L'\0';
  size_t added = sizeof kLocalAppDataPart / sizeof(wchar_t);
  if (used + added > capacity) return false;
  wmemcpy(path + used, kLocalAppDataPart, added);
  return true;
}
