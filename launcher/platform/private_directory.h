// Making a directory that only the user the process runs as can use.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handles.h"

// A new directory of the `length` units of `name` (one component) in
// `parent` (NtCreateFile, FILE_CREATE, as platformCreateDirectoryIn of
// launcher/platform/confined_files.h opens it), with a security descriptor whose
// DACL is protected, so that nothing is inherited from the parent (the
// temporary folder), and holds one entry: full access for the user of the
// process's token, inherited by every file and directory below (object and
// container inherit).
// Returns 0 with the directory's handle in `*directory`, otherwise the
// system's code: ERROR_ALREADY_EXISTS (183, see launcher/platform/win32_values.h)
// when anything at all stands under that name (a directory, a file, a
// symbolic link or junction, whether or not it leads anywhere), the code of
// the failed creation, or the code of the token or descriptor call that
// failed, in which case nothing was created.
uint32_t platformCreatePrivateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                          PlatformHandle* directory);

// Whether the existing directory at `path` is owned by the user of the
// process's token: the owner of its security descriptor, read from the
// directory itself opened without following a link or junction.
bool platformIsOwnedByUser(const wchar_t* path);
