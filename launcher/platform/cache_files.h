// The file operations of the cached mode: listing a directory with one
// enumeration, holding and reading a record, writing one.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/directory_listing.h"
#include "launcher/platform/handle_identity.h"
#include "launcher/platform/handles.h"
#include "launcher/platform/win32_values.h"

// platformListOpenDirectory over `directory`, opened itself, never through
// a link. False when it cannot be opened or listed (the last error set) or
// `visit` stopped it.
bool platformListDirectory(const wchar_t* directory, PlatformListedItemFunction visit, void* context);

// The attributes of `path` as its parent's listing reports them (a link,
// even one that Wine shows as a plain directory elsewhere, carries the
// reparse-point bit there); kPlatformInvalidFileAttributes when absent.
uint32_t platformListedAttributes(const wchar_t* path);

// CreateFileW(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING): while the
// handle is open, no one can write, rename or delete the file.
// kPlatformInvalidHandle on failure.
PlatformHandle platformOpenHeldForReading(const wchar_t* path);

// The whole file behind `file` in a new heap block (malloc) and its size;
// false for a file that cannot be read or is larger than `maxBytes`.
bool platformReadWholeFile(PlatformHandle file, uint32_t maxBytes, uint8_t** bytes, uint32_t* size);

// A new file (CREATE_NEW, no sharing) holding `bytes`. Returns 0, or the
// system's error code.
uint32_t platformWriteNewFile(const wchar_t* path, const uint8_t* bytes, uint32_t size);

// Where the system finds the entry at `path`: CreateFileW(path,
// FILE_READ_ATTRIBUTES, every sharing, OPEN_EXISTING, the entry itself,
// never a link's target (FILE_FLAG_OPEN_REPARSE_POINT), a directory too),
// then platformHandleFinalPath on that handle into `finalPath`
// (kPlatformFinalPathCapacity units, with its "\\?\" prefix). For a file
// it is the file's own path; under Wine, for a Unix symbolic link that the
// listing shows as a plain file, the path of what the link leads to. 0 on
// success; otherwise the system's code.
uint32_t platformEntryFinalPath(const wchar_t* path, wchar_t* finalPath);
