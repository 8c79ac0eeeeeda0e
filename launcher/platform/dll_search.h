// Where the launcher's own DLLs are searched for.
#pragma once

// Makes every DLL that this process loads by name come from the system
// folder, never from the folder of the executable (typically a Downloads
// folder, where anyone may have put a DLL of the same name) or the current
// directory: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), looked
// up in kernel32 at run time, restricts every later load by name, the
// shell's delay-loaded DLLs among them. A system without the call (Windows 7
// before its update KB2533623) keeps the standard search order and the
// launcher starts all the same. The DLLs that only some launches need are
// loaded later, by full path (launcher/platform/system_library.h).
// Returns whether the search was restricted. Nothing is reported.
bool platformLoadDllsFromSystemFolderOnly();
