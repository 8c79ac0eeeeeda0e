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

bool platformListOpenDirectory(PlatformHandle directory, PlatformListedItemFunction visit, void* context) {
  QueryDirectoryCall query = queryDirectoryCall();
  if (query == nullptr) return false;
  unsigned char* buffer = static_cast<unsigned char*>(malloc(kListingBufferBytes));
  if (buffer == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // 0 while the listing goes on; otherwise why it ended early.
  DWORD error = 0;
  bool visited = true;
  for (BOOLEAN restart = TRUE; visited && error == 0; restart = FALSE) {
    IO_STATUS_BLOCK status;
    LONG result = query(directory, nullptr, nullptr, nullptr, &status, buffer, kListingBufferBytes,
                        FileDirectoryInformation, FALSE, nullptr, restart);
    if (static_cast<uint32_t>(result) == kStatusNoMoreFiles) break;
    if (result < 0) error = ERROR_READ_FAULT;
    else visited = visitBuffer(buffer, visit, context);
  }
  free(buffer);
  // The caller reads the failure's code afterwards: free may change the
  // last error, so it is set after it.
  if (error != 0) SetLastError(error);
  return visited && error == 0;
}
