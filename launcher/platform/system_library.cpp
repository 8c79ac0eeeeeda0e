#include "launcher/platform/system_library.h"

#include <windows.h>

static const wchar_t* const kLibraryNames[] = {L"shell32.dll", L"userenv.dll", L"user32.dll", L"gdi32.dll"};

// Loaded once per library; two threads racing here both load it, which
// only counts the module twice.
static HMODULE loadedLibraries[4];

// Loads `name` from the system folder by its full path, so that no search is
// made for it at all, also where LOAD_LIBRARY_SEARCH_SYSTEM32 is unknown. The
// module stays loaded for the life of the process.
static HMODULE loadByFullPath(const wchar_t* name) {
  wchar_t path[MAX_PATH + 16];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  path[length] = L'\\';
  lstrcpynW(path + length + 1, name, 16);
  // LOAD_WITH_ALTERED_SEARCH_PATH: the DLLs that it imports are searched for
  // from its own folder, the system folder, first.
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static HMODULE loadFromSystemFolder(PlatformSystemLibrary library) {
  HMODULE module = __atomic_load_n(&loadedLibraries[library], __ATOMIC_ACQUIRE);
  if (module != nullptr) return module;
  if (library == kPlatformLibraryShell32) loadByFullPath(L"ole32.dll");
  module = loadByFullPath(kLibraryNames[library]);
  __atomic_store_n(&loadedLibraries[library], module, __ATOMIC_RELEASE);
  return module;
}

void* platformSystemFunction(PlatformSystemLibrary library, const char* name) {
  HMODULE module = loadFromSystemFolder(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}
