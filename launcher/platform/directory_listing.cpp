#include "launcher/platform/directory_listing.h"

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

bool platformIsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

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

// Hands every entry of one filled buffer to `visit`: 0, or what
// platformListOpenDirectory returns for a stop or a name too long.
static uint32_t visitBuffer(const unsigned char* buffer, PlatformListedItemFunction visit, void* context) {
  for (uint32_t offset = 0;;) {
    auto entry = reinterpret_cast<const FILE_DIRECTORY_INFORMATION*>(buffer + offset);
    uint32_t units = entry->FileNameLength / sizeof(wchar_t);
    if (units >= kPlatformEntryNameCapacity) return ERROR_FILENAME_EXCED_RANGE;
    wchar_t name[kPlatformEntryNameCapacity];
    wmemcpy(name, entry->FileName, units);
    name[units] = L'\0';
    if (!platformIsDotEntry(name)) {
      PlatformListedItem item = {name, entry->FileAttributes, static_cast<uint64_t>(entry->EndOfFile.QuadPart),
                                 static_cast<uint64_t>(entry->LastWriteTime.QuadPart),
                                 static_cast<uint64_t>(entry->ChangeTime.QuadPart)};
      if (!visit(context, item)) return kPlatformListingStopped;
    }
    if (entry->NextEntryOffset == 0) return 0;
    offset += entry->NextEntryOffset;
  }
}

uint32_t platformListOpenDirectory(PlatformHandle directory, PlatformListedItemFunction visit, void* context) {
  QueryDirectoryCall query = queryDirectoryCall();
  if (query == nullptr) return ERROR_PROC_NOT_FOUND;
  unsigned char* buffer = static_cast<unsigned char*>(malloc(kListingBufferBytes));
  if (buffer == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  // 0 while the listing goes on; otherwise why it ended early.
  uint32_t ended = 0;
  for (BOOLEAN restart = TRUE; ended == 0; restart = FALSE) {
    IO_STATUS_BLOCK status;
    LONG result = query(directory, nullptr, nullptr, nullptr, &status, buffer, kListingBufferBytes,
                        FileDirectoryInformation, FALSE, nullptr, restart);
    if (static_cast<uint32_t>(result) == kStatusNoMoreFiles) break;
    ended = result < 0 ? static_cast<uint32_t>(ERROR_READ_FAULT) : visitBuffer(buffer, visit, context);
  }
  free(buffer);
  return ended;
}
