#include "platform/directory_listing.h"

#include <string.h>
#include <windows.h>

// The longest directory the launcher lists (a full PathBuffer of 4096 units
// with its terminator), then "\*".
enum : size_t { kPatternCapacity = 4096 + 2 };

bool platformIsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

static void copyEntry(const WIN32_FIND_DATAW& found, PlatformDirectoryEntry* entry) {
  memcpy(entry->name, found.cFileName, sizeof entry->name);
  entry->name[kPlatformEntryNameCapacity - 1] = L'\0';
  entry->attributes = found.dwFileAttributes;
}

// Skips "." and ".." from the entry in `found` on; false at the end.
static bool skipDotEntries(HANDLE listing, WIN32_FIND_DATAW* found) {
  while (platformIsDotEntry(found->cFileName)) {
    if (!FindNextFileW(listing, found)) return false;
  }
  return true;
}

PlatformHandle platformListFirst(const wchar_t* directory, PlatformDirectoryEntry* entry) {
  // The directory, "\*" and the terminator.
  wchar_t pattern[kPatternCapacity];
  size_t length = wcslen(directory);
  if (length + 3 > kPatternCapacity) return nullptr;
  memcpy(pattern, directory, length * sizeof(wchar_t));
  pattern[length] = L'\\';
  pattern[length + 1] = L'*';
  pattern[length + 2] = L'\0';
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileW(pattern, &found);
  if (listing == INVALID_HANDLE_VALUE) return nullptr;
  if (!skipDotEntries(listing, &found)) {
    FindClose(listing);
    return nullptr;
  }
  copyEntry(found, entry);
  return listing;
}

bool platformListNext(PlatformHandle listing, PlatformDirectoryEntry* entry) {
  WIN32_FIND_DATAW found;
  if (!FindNextFileW(listing, &found) || !skipDotEntries(listing, &found)) return false;
  copyEntry(found, entry);
  return true;
}

void platformListClose(PlatformHandle listing) { FindClose(listing); }

uint32_t platformRemoveDirectory(const wchar_t* path) {
  if (RemoveDirectoryW(path)) return 0;
  return GetLastError();
}
