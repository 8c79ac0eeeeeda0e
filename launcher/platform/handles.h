// Types that the platform adapters hand to the rest of the launcher, so that
// only this folder needs <windows.h>.
#pragma once

#include <stdint.h>

// A Win32 HANDLE (a process, a file). Null means "none"; a failed file open
// is reported as kPlatformInvalidHandle, the value of INVALID_HANDLE_VALUE.
typedef void* PlatformHandle;
#define kPlatformInvalidHandle ((PlatformHandle)(intptr_t)-1)

// A console control handler: the event type in, TRUE (nonzero) to claim it.
typedef int (*PlatformConsoleHandler)(uint32_t eventType);
