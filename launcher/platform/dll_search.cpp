#include "launcher/platform/dll_search.h"

#include <windows.h>

typedef BOOL(WINAPI* SetDefaultDllDirectoriesCall)(DWORD directoryFlags);

bool platformLoadDllsFromSystemFolderOnly() {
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
