// Making files and directories inside a directory held open. Each is made
// by its one name relative to the handle of the directory that holds it,
// so that nothing on the way is looked up again by path: a link that
// someone puts where a directory was meanwhile is never passed through.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handles.h"
#include "launcher/platform/win32_values.h"

// CreateFileW(path, traverse and read attributes, sharing everything,
// OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS): an existing directory,
// reached through whatever links lead to it. 0 with the handle in
// `*directory`, or the system's code.
uint32_t platformOpenDirectory(const wchar_t* path, PlatformHandle* directory);

// A new directory of the `length` units of `name` (one component, no
// separator) in `parent` (NtCreateFile, FILE_CREATE), open for listing,
// adding files and directories and reading attributes, sharing
// everything; its security comes from `parent`'s inheritable entries. 0
// with the handle, ERROR_ALREADY_EXISTS when anything at all stands under
// the name (a directory, a file, a link, whether or not it leads
// anywhere), or another system code.
uint32_t platformCreateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                   PlatformHandle* directory);

// An existing directory `name` in `parent` (FILE_OPEN), opened as above,
// a link under the name opened as itself (Windows; Wine follows it). 0 or
// the system's code.
uint32_t platformOpenDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                 PlatformHandle* directory);

// A new file `name` in `parent` (FILE_CREATE: CREATE_NEW), open for
// writing and reading attributes; others may read it meanwhile, never
// write, rename or delete it. 0 with the handle, ERROR_ALREADY_EXISTS when
// anything stands under the name, or another system code.
uint32_t platformCreateFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file);

// An existing file `name` in `parent` (FILE_OPEN), opened as
// platformCreateFileIn opens a new one, unchanged, a link under the name
// opened as itself (Windows; Wine follows it). 0 or the system's code.
uint32_t platformOpenFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file);

// SetFileInformationByHandle(FileEndOfFileInfo, 0): the open file emptied.
// 0 or the system's code.
uint32_t platformEmptyFile(PlatformHandle file);

// NtQueryInformationFile(FileInternalInformation): the number that tells
// the file or directory behind `handle` from every other on its volume. 0
// or the system's code.
uint32_t platformHandleFileNumber(PlatformHandle handle, uint64_t* number);
