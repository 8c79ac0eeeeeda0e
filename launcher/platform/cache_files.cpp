#include "launcher/platform/cache_files.h"

#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

bool platformListDirectory(const wchar_t* directory, PlatformListedItemFunction visit, void* context) {
  HANDLE handle = CreateFileW(directory, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool complete = platformListOpenDirectory(handle, visit, context);
  DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return complete;
}

uint32_t platformListedAttributes(const wchar_t* path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(path, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(search);
  return found.dwFileAttributes;
}

PlatformHandle platformOpenHeldForReading(const wchar_t* path) {
  return CreateFileW(path, GENERIC_READ,
                     FILE_SHARE_READ,  // other launches may read it, no one may change or delete it
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool platformReadWholeFile(PlatformHandle file, uint32_t maxBytes, uint8_t** bytes, uint32_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file, &length) || length.QuadPart > maxBytes) return false;
  DWORD wanted = static_cast<DWORD>(length.QuadPart);
  uint8_t* buffer = static_cast<uint8_t*>(malloc(wanted + 1));
  if (buffer == nullptr) return false;
  DWORD read = 0;
  if (!ReadFile(file, buffer, wanted, &read, nullptr) || read != wanted) {
    free(buffer);
    return false;
  }
  *bytes = buffer;
  *size = wanted;
  return true;
}

uint32_t platformWriteNewFile(const wchar_t* path, const uint8_t* bytes, uint32_t size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  uint32_t error = 0;
  if (!WriteFile(file, bytes, size, &written, nullptr) || written != size) error = GetLastError();
  CloseHandle(file);
  return error;
}

uint32_t platformEntryFinalPath(const wchar_t* path, wchar_t* finalPath) {
  HANDLE entry = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr);
  if (entry == INVALID_HANDLE_VALUE) return GetLastError();
  uint32_t error = platformHandleFinalPath(entry, finalPath);
  CloseHandle(entry);
  return error;
}
