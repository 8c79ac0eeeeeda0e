// Directories that belong to the user the launcher runs as, and no one else.
#pragma once

#include <stdint.h>
#include <wchar.h>

// CreateDirectoryW with a security descriptor whose owner is the token's
// user and whose protected access list grants that user alone full control,
// inherited by everything made inside. Fails when the path exists, so the
// directory is this launch's own. Returns 0, or the system's error code.
uint32_t platformCreatePrivateDirectory(const wchar_t* path);

// Whether the existing directory at `path` is owned by the token's user
// (opened without following a link; its security descriptor's owner).
bool platformIsOwnedByUser(const wchar_t* path);
