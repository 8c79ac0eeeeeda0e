// The user's local application data folder, found without the shell.
#pragma once

#include <stdint.h>
#include <wchar.h>

// The token user's profile directory (GetUserProfileDirectoryW, userenv)
// followed by "\AppData\Local", the place of that known folder in every
// profile since Windows Vista. True with the terminated path in `path`
// (`capacity` units); false when the profile cannot be found or the path
// does not fit.
bool platformLocalAppDataFolder(wchar_t* path, uint32_t capacity);
