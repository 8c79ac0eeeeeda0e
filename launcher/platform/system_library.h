// System DLLs that only some launches need, loaded on first use from the
// system folder by full path: shell32 (the user's shell folders), userenv
// (the profile directory), user32 (the box
// of a failure report that nobody could read otherwise, and the splash
// window) and gdi32 (the splash window's painting). The executable
// imports none of them, so a launch that runs a cached application at once
// loads none, and nothing that they import is searched for at process start,
// before the DLL search is restricted (launcher/platform/dll_search.h).
#pragma once

enum PlatformSystemLibrary : int {
  kPlatformLibraryShell32 = 0,
  kPlatformLibraryUserenv = 1,
  kPlatformLibraryUser32 = 2,
  kPlatformLibraryGdi32 = 3,
};

// The address of `name` in the library, loaded on the first call from
// GetSystemDirectoryW's folder; null when the library or the function cannot
// be had. Before shell32, ole32 is loaded from the system folder the same
// way: the shell loads it on the first SHGetFolderPathW, and Wine's shell32
// resolves that import without the default DLL directories, so it must find
// the system's copy loaded already. Safe to call from the main and the
// console handler's thread.
void* platformSystemFunction(PlatformSystemLibrary library, const char* name);
