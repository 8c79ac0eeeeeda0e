#include "launcher/platform/tree_deletion.h"

#include <stddef.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

enum : size_t {
  // A PathBuffer's path, the "\??\UNC\" that the system's own form may need
  // before it, and the replacement's suffix.
  kSystemPathCapacity = 4096 + 8 + 32,
  // ".kestav-unlink-" and 8 hexadecimal digits.
  kReplacementSuffixUnits = 15 + 8,
};

uint32_t platformOpenEntry(const wchar_t* path, PlatformEntryAccess access, PlatformHandle* handle) {
  DWORD wanted = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  if (access != kPlatformEntryToInspect) wanted |= DELETE | FILE_WRITE_ATTRIBUTES;
  if (access == kPlatformEntryToEmpty) wanted |= FILE_LIST_DIRECTORY;
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;  // no one renames or deletes it meanwhile
  if (access == kPlatformEntryToInspect) sharing |= FILE_SHARE_DELETE;
  *handle = CreateFileW(path, wanted, sharing, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS |        // a directory too
                            FILE_FLAG_OPEN_REPARSE_POINT,  // a link itself, never its target
                        nullptr);
  return *handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
}

void platformCloseEntry(PlatformHandle entry) { CloseHandle(entry); }

uint32_t platformClearReadOnly(PlatformHandle entry, uint32_t attributes) {
  FILE_BASIC_INFO basic;
  ZeroMemory(&basic, sizeof basic);  // zero times: each left as it is
  basic.FileAttributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  // Zero would mean "leave the attributes as they are".
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) ? 0 : GetLastError();
}

uint32_t platformDeleteThroughHandle(PlatformHandle entry) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) ? 0
                                                                                               : GetLastError();
}

// `path` in the system's own form, which a rename takes: "\??\" before a
// drive path or a "\\?\" path's rest, "\??\UNC\" before a share's. False
// for any other form, or one that does not fit.
static bool systemPathOf(const wchar_t* path, wchar_t* systemPath, size_t capacity) {
  const wchar_t* prefix = L"\\??\\";
  const wchar_t* rest = path;
  if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
    rest = path + 4;
  } else if (path[0] == L'\\' && path[1] == L'\\') {
    prefix = L"\\??\\UNC\\";
    rest = path + 2;
  } else if (!(path[0] != L'\0' && path[1] == L':' && path[2] == L'\\')) {
    return false;
  }
  size_t prefixLength = wcslen(prefix);
  size_t restLength = wcslen(rest);
  if (prefixLength + restLength + 1 > capacity) return false;
  wmemcpy(systemPath, prefix, prefixLength);
  wmemcpy(systemPath + prefixLength, rest, restLength + 1);
  return true;
}

// FileRenameInfo to `to`; `replace` replaces what stands there.
static uint32_t renameThroughHandle(HANDLE entry, const wchar_t* to, bool replace) {
  // FILE_RENAME_INFO ends in the name; the record is built in a buffer that
  // holds the longest name too.
  union {
    FILE_RENAME_INFO info;
    unsigned char bytes[sizeof(FILE_RENAME_INFO) + kSystemPathCapacity * sizeof(wchar_t)];
  } rename;
  ZeroMemory(&rename.info, sizeof rename.info);
  if (!systemPathOf(to, rename.info.FileName, kSystemPathCapacity)) return ERROR_BAD_PATHNAME;
  rename.info.ReplaceIfExists = replace ? TRUE : FALSE;
  rename.info.RootDirectory = nullptr;  // `to` is a full path
  rename.info.FileNameLength = static_cast<DWORD>(wcslen(rename.info.FileName) * sizeof(wchar_t));
  DWORD size = static_cast<DWORD>(offsetof(FILE_RENAME_INFO, FileName) + rename.info.FileNameLength + sizeof(wchar_t));
  return SetFileInformationByHandle(entry, FileRenameInfo, &rename.info, size) ? 0 : GetLastError();
}

uint32_t platformRenameThroughHandle(PlatformHandle entry, const wchar_t* to) {
  return renameThroughHandle(entry, to, false);
}

// The suffix of the empty file that replaces a link: this process's id in
// hexadecimal, so that two launches never make the same name.
static void appendReplacementSuffix(wchar_t* end) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  const wchar_t kPrefix[] = L".kestav-unlink-";
  wmemcpy(end, kPrefix, sizeof kPrefix / sizeof kPrefix[0] - 1);
  end += sizeof kPrefix / sizeof kPrefix[0] - 1;
  DWORD id = GetCurrentProcessId();
  for (int shift = 28; shift >= 0; shift -= 4) *end++ = kDigits[(id >> shift) & 0xF];
  *end = L'\0';
}

// The volume and file number of the directory that holds `path` (up to its
// last backslash), opened by its path as a rename would resolve it: under
// Wine, through whatever link stands there now.
static bool parentIdentity(const wchar_t* path, uint64_t identity[2]) {
  wchar_t parent[kSystemPathCapacity];
  const wchar_t* separator = wcsrchr(path, L'\\');
  if (separator == nullptr) return false;
  size_t length = static_cast<size_t>(separator - path);
  wmemcpy(parent, path, length);
  parent[length] = L'\0';
  HANDLE directory = CreateFileW(parent, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool read = GetFileInformationByHandle(directory, &information) != 0;
  CloseHandle(directory);
  identity[0] = information.dwVolumeSerialNumber;
  identity[1] = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return read;
}

uint32_t platformDeleteByReplacing(const wchar_t* path) {
  wchar_t replacement[kSystemPathCapacity];
  size_t length = wcslen(path);
  if (length + kReplacementSuffixUnits + 1 > kSystemPathCapacity) return ERROR_FILENAME_EXCED_RANGE;
  wmemcpy(replacement, path, length);
  appendReplacementSuffix(replacement + length);
  uint64_t before[2];
  if (!parentIdentity(path, before)) return ERROR_PATH_NOT_FOUND;
  HANDLE file = CreateFileW(replacement, DELETE | GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // The name's directory must still be the one the walk looked at, both
  // where the new file was made and just before the rename: a directory
  // swapped for a link meanwhile (which only a racer on the Unix side of
  // Wine can do: on Windows the walk's handles keep it in place) would lead
  // the rename elsewhere. The window left is the rename itself.
  wchar_t found[kPlatformFinalPathCapacity];
  uint64_t after[2];
  bool inPlace = platformHandleFinalPath(file, found) == 0 && CompareStringOrdinal(found, -1, replacement, -1, TRUE) ==
                                                                 CSTR_EQUAL &&
                 parentIdentity(path, after) && after[0] == before[0] && after[1] == before[1];
  // Renamed or not, the file is deleted through its handle: at `path` once
  // it has replaced the link there, else under its own name.
  uint32_t error = inPlace ? renameThroughHandle(file, path, true) : ERROR_ACCESS_DENIED;
  platformDeleteThroughHandle(file);
  CloseHandle(file);
  return error;
}

uint32_t platformFileAttributes(const wchar_t* path) { return GetFileAttributesW(path); }
