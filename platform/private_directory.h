// Making a directory that only the user the process runs as can use.
#pragma once

#include <stdint.h>
#include <wchar.h>

// CreateDirectoryW(path, a security descriptor whose DACL is protected, so
// that nothing is inherited from the parent (the temporary folder), and
// holds one entry: full access for the user of the process's token,
// inherited by every file and directory below (object and container
// inherit)).
// Returns 0 when the directory was made, otherwise the system's code: the
// GetLastError of the failed call, ERROR_ALREADY_EXISTS (183, see
// platform/directories.h) when anything at all stands under that name (a
// directory, a file, a symbolic link or junction, whether or not it leads
// anywhere); or the code of the token or descriptor call that failed, in
// which case nothing was created.
uint32_t platformCreatePrivateDirectory(const wchar_t* path);

// Whether the existing directory at `path` is owned by the user of the
// process's token: the owner of its security descriptor, read from the
// directory itself opened without following a link or junction.
bool platformIsOwnedByUser(const wchar_t* path);
