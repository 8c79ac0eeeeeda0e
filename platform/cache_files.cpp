#include "platform/cache_files.h"

#include <stdlib.h>
#include <wchar.h>
#include <windows.h>
#include <winternl.h>

typedef LONG(NTAPI* QueryDirectoryCall)(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, void* apcContext,
                                         IO_STATUS_BLOCK* status, void* buffer, ULONG length,
                                         FILE_INFORMATION_CLASS informationClass, BOOLEAN singleEntry,
                                         UNICODE_STRING* mask, BOOLEAN restart);

enum : uint32_t {
  kListingBufferBytes = 64 * 1024,
  kStatusNoMoreFiles = 0x80000006,  // STATUS_NO_MORE_FILES
};

// NtQueryDirectoryFile, from ntdll, which every process has loaded.
static QueryDirectoryCall queryDirectoryCall() {
  static QueryDirectoryCall call;
  if (call == nullptr) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr) {
      call = reinterpret_cast<QueryDirectoryCall>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryDirectoryFile")));
    }
  }
  return call;
}

// Hands every entry of one filled buffer to `visit`. False when `visit`
// stopped or a name is longer than any the system makes.
static bool visitBuffer(const unsigned char* buffer, PlatformListedItemFunction visit, void* context) {
  for (uint32_t offset = 0;;) {
    auto entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer + offset);
    uint32_t units = entry->FileNameLength / sizeof(wchar_t);
    if (units >= kPlatformEntryNameCapacity) return false;
    wchar_t name[kPlatformEntryNameCapacity];
    wmemcpy(name, entry->FileName, units);
    name[units] = L'\0';
    if (!platformIsDotEntry(name)) {
      PlatformListedItem item = {name, entry->FileAttributes, static_cast<uint64_t>(entry->EndOfFile.QuadPart),
                                 static_cast<uint64_t>(entry->LastWriteTime.QuadPart),
                                 static_cast<uint64_t>(entry->ChangeTime.QuadPart)};
      if (!visit(context, item)) return false;
    }
    if (entry->NextEntryOffset == 0) return true;
    offset += entry->NextEntryOffset;
  }
}

// The directory is opened once, itself and never a link's target, and read
// with NtQueryDirectoryFile in buffers of 64 KiB: FileDirectoryInformation
// carries sizes and times without the short names that FindFirstFileW's
// class makes the system compute for every entry.
bool platformListDirectory(const wchar_t* directory, PlatformListedItemFunction visit, void* context) {
  QueryDirectoryCall query = queryDirectoryCall();
  if (query == nullptr) return false;
  HANDLE handle = CreateFileW(directory, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  unsigned char* buffer = static_cast<unsigned char*>(malloc(kListingBufferBytes));
  bool complete = buffer != nullptr;
  DWORD error = complete ? 0 : GetLastError();
  for (BOOLEAN restart = TRUE; complete; restart = FALSE) {
    IO_STATUS_BLOCK status;
    LONG result = query(handle, nullptr, nullptr, nullptr, &status, buffer, kListingBufferBytes,
                        FileDirectoryInformation, FALSE, nullptr, restart);
    if (static_cast<uint32_t>(result) == kStatusNoMoreFiles) break;
    if (result < 0) {
      error = ERROR_READ_FAULT;
      complete = false;
      break;
    }
    complete = visitBuffer(buffer, visit, context);
  }
  // The caller reads the failure's code afterwards: free and CloseHandle
  // may change the last error, so it is set again after them.
  free(buffer);
  CloseHandle(handle);
  if (error != 0) SetLastError(error);
  return complete;
}

uint32_t platformListedAttributes(const wchar_t* path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(path, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  FindClose(search);
  return found.dwFileAttributes;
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

uint32_t platformRenameNoReplace(const wchar_t* from, const wchar_t* to) {
  if (MoveFileExW(from, to, 0)) return 0;
  return GetLastError();
}

