// The calls that a deletion through handles is made of: an entry opened
// without following a final link, its read-only attribute cleared, its
// deletion or rename through the same handle, and the one path-based step
// that removes a link Wine cannot open as itself.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handle_identity.h"
#include "launcher/platform/handles.h"
#include "launcher/platform/win32_values.h"

// What an entry is opened for.
enum PlatformEntryAccess : uint32_t {
  // Its attributes and final path only; every sharing granted.
  kPlatformEntryToInspect,
  // Deleting or renaming it and its attributes (DELETE,
  // FILE_READ_ATTRIBUTES, FILE_WRITE_ATTRIBUTES).
  kPlatformEntryToDelete,
  // The same and listing it (FILE_LIST_DIRECTORY): a directory.
  kPlatformEntryToEmpty,
};

// CreateFileW(path, the access above, OPEN_EXISTING,
// FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT): the entry
// itself, a file or directory, and for a Windows link (a symbolic link or
// junction) the link, never what it leads to. For deletion, reading and
// writing are shared with others but deleting and renaming are not: while
// the handle is open no one else can move the entry or what lies below it
// by another name. Under Wine a Unix symbolic link is opened on its
// destination: platformHandleFinalPath then names the destination.
// `*handle` is kPlatformInvalidHandle on failure. 0, or the system's code
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND for what is not there,
// ERROR_SHARING_VIOLATION for an entry in use).
uint32_t platformOpenEntry(const wchar_t* path, PlatformEntryAccess access, PlatformHandle* handle);

// CloseHandle(entry): a deletion marked through it takes place now.
void platformCloseEntry(PlatformHandle entry);

// SetFileInformationByHandle(FileBasicInfo) with `attributes` less
// FILE_ATTRIBUTE_READONLY, every time left as it is. 0, or the system's code.
uint32_t platformClearReadOnly(PlatformHandle entry, uint32_t attributes);

// SetFileInformationByHandle(FileDispositionInfo, TRUE): the entry is
// deleted when its last handle is closed. A directory must be empty
// (ERROR_DIR_NOT_EMPTY otherwise). 0, or the system's code.
uint32_t platformDeleteThroughHandle(PlatformHandle entry);

// SetFileInformationByHandle(FileRenameInfo, never replacing) to `to` (a
// full path: "X:\...", "\\server\..." or "\\?\..."): the entry moves to the
// new name. 0, or the system's code (ERROR_ALREADY_EXISTS when `to` is
// taken).
uint32_t platformRenameThroughHandle(PlatformHandle entry, const wchar_t* to);

// Removes the directory entry `path` (a full path) by putting a file of
// its own in its place: a new empty file, CreateFileW(path + a suffix of
// this process's id, CREATE_NEW), is renamed over `path` through its handle
// (replacing, as rename(2) does, the name and not what a link there leads
// to), and deleted through the same handle. This is how a Unix symbolic
// link to a file is removed under Wine, where every handle opened at its
// name reaches its destination, and DeleteFileW deletes the destination.
// `path` must be a final path ("\\?\..."): the new file must be found at
// its own, and the directory holding `path` must be the same directory
// (volume and file number) before the new file is made and just before the
// rename; otherwise nothing is renamed (ERROR_ACCESS_DENIED). 0, or the
// system's code of the call that failed (the new file is then deleted under
// its own name).
uint32_t platformDeleteByReplacing(const wchar_t* path);

// GetFileAttributesW(path): the attribute bits, or
// kPlatformInvalidFileAttributes when the path does not exist (or cannot be
// examined).
uint32_t platformFileAttributes(const wchar_t* path);
