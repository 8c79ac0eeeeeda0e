#include "platform/system_library.h"

#include <wchar.h>
#include <windows.h>

static const wchar_t* const kLibraryNames[] = {L"\\shell32.dll", L"\\userenv.dll"};

// Loaded once per library; two threads racing here both load it, which
// only counts the module twice.
static HMODULE loadedLibraries[2];

static HMODULE loadFromSystemFolder(PlatformSystemLibrary library) {
  HMODULE module = __atomic_load_n(&loadedLibraries[library], __ATOMIC_ACQUIRE);
  if (module != nullptr) return module;
  wchar_t path[MAX_PATH + 32];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  wcscpy(path + length, kLibraryNames[library]);
  module = LoadLibraryW(path);
  __atomic_store_n(&loadedLibraries[library], module, __ATOMIC_RELEASE);
  return module;
}

void* platformSystemFunction(PlatformSystemLibrary library, const char* name) {
  HMODULE module = loadFromSystemFolder(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}
