// System DLLs that only some launches need, loaded on first use from the
// system folder by full path: shell32 (the user's shell folders and the
// recursive deletion) and userenv (the profile directory). A launch that
// runs a cached application at once loads neither.
#pragma once

enum PlatformSystemLibrary : int {
  kPlatformLibraryShell32 = 0,
  kPlatformLibraryUserenv = 1,
};

// The address of `name` in the library, loaded on the first call from
// GetSystemDirectoryW's folder; null when the library or the function cannot
// be had. Safe to call from the main and the console handler's thread.
void* platformSystemFunction(PlatformSystemLibrary library, const char* name);
