// Deleting a directory tree, telling a link to a file from a file, removing
// such a link itself, and judging whether a tree is gone.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "platform/handle_identity.h"
#include "platform/win32_values.h"

// SHFileOperationW with a fresh FO_DELETE request for `pathList`, with
// FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI and without FOF_ALLOWUNDO:
// permanent, no dialog, no confirmation, no error box, nothing to the
// recycle bin. `pathList` is a list of paths, each terminated, ended by a
// second NUL unit. The result is not examined.
void platformDeleteTree(const wchar_t* pathList);

// GetFileAttributesW(path): the attribute bits, or
// kPlatformInvalidFileAttributes when the path does not exist (or cannot be
// examined).
uint32_t platformFileAttributes(const wchar_t* path);


// The path at which the system finds what `path` names, following every
// link on the way: CreateFileW(path, FILE_READ_ATTRIBUTES, every sharing,
// OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS so that a directory opens too,
// and without FILE_FLAG_OPEN_REPARSE_POINT), then
// GetFinalPathNameByHandleW(FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) into
// `finalPath` (kPlatformFinalPathCapacity units), with its "\\?\" prefix.
// For a plain file it is the file's own path, for a link that of the link's
// destination; so it tells a link to a file where the attributes do not:
// Wine lists a Unix symbolic link to a file as a plain file, without
// FILE_ATTRIBUTE_REPARSE_POINT. 0 on success; otherwise the system's code
// (ERROR_INSUFFICIENT_BUFFER, 122, when the final path does not fit).
uint32_t platformFinalPath(const wchar_t* path, wchar_t* finalPath);

// Deletes the directory entry `path` (a terminated path, at most
// kPathCapacity - 1 units), a file or a link to a file, never what a link
// leads to. Without `replaceFirst`: DeleteFileW, for a file, and for a link
// that Windows lists as a reparse point, which DeleteFileW deletes and not
// its destination. With it, for a link that only its final path tells
// (under Wine, where DeleteFileW follows a Unix symbolic link and deletes
// its destination): the entry is first replaced by a new empty file,
// CreateFileW(path + a suffix of this process's id, CREATE_NEW) and
// MoveFileExW(that file, path, MOVEFILE_REPLACE_EXISTING), which like
// rename(2) replaces the name, the link, and leaves its destination alone;
// then DeleteFileW(path) deletes the empty file. 0 on success; otherwise
// the system's code of the call that failed (the new file is deleted again
// when the move fails).
uint32_t platformDeleteFileEntry(const wchar_t* path, bool replaceFirst);
