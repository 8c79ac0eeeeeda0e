#include "platform/cache_files.h"

#include <stdlib.h>
#include <windows.h>

static uint64_t joined(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

static bool isDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool platformListDirectory(const wchar_t* pattern, PlatformListedItemFunction visit, void* context) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic,  // no short names
                                   &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);  // fewer, larger system calls
  if (search == INVALID_HANDLE_VALUE) return false;
  bool complete = true;
  do {
    if (isDotOrDotDot(found.cFileName)) continue;
    PlatformListedItem item = {found.cFileName, found.dwFileAttributes,
                               joined(found.nFileSizeHigh, found.nFileSizeLow),
                               joined(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime)};
    if (!visit(context, item)) {
      complete = false;
      break;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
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

uint32_t platformWriteNewFileDurably(const wchar_t* path, const uint8_t* bytes, uint32_t size) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  uint32_t error = 0;
  if (!WriteFile(file, bytes, size, &written, nullptr) || written != size) error = GetLastError();
  if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
  CloseHandle(file);
  return error;
}

uint32_t platformRenameNoReplace(const wchar_t* from, const wchar_t* to) {
  if (MoveFileExW(from, to, 0)) return 0;
  return GetLastError();
}

uint32_t platformDeleteFile(const wchar_t* path) {
  if (DeleteFileW(path)) return 0;
  return GetLastError();
}
