#include "platform/dll_search.h"

#include <windows.h>

typedef BOOL(WINAPI* SetDefaultDllDirectoriesCall)(DWORD directoryFlags);

static bool restrictSearchToSystemFolder() {
  // kernel32 is always loaded, and GetModuleHandleW loads nothing.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return false;
  // GetProcAddress hands back a generic function pointer; the cast goes
  // through void* to the call's own type.
  auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesCall>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefaultDllDirectories == nullptr) return false;
  return setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}

// Loads `name` from the system folder by its full path, so that no search is
// made at all, also where LOAD_LIBRARY_SEARCH_SYSTEM32 is unknown. The module
// stays loaded for the life of the process.
static void loadFromSystemFolder(const wchar_t* name) {
  wchar_t path[MAX_PATH + 16];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  path[length] = L'\\';
  lstrcpynW(path + length + 1, name, 16);
  // LOAD_WITH_ALTERED_SEARCH_PATH: the DLLs that it imports are searched for
  // from its own folder, the system folder, first.
  LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool platformLoadDllsFromSystemFolderOnly() {
  bool restricted = restrictSearchToSystemFolder();
  loadFromSystemFolder(L"ole32.dll");
  return restricted;
}
