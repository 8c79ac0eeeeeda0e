// Making the directories that an entry's file needs, on demand, and
// remembering the ones known to exist (launcherState.rememberedDirectories).
// The list starts with the user's profile directory ("{HOME}"), which is
// never made or tested; paths are compared exactly, letter case included.
// Apart from the target directory itself, nothing here reports a failure:
// a directory that cannot be made shows up as the failure to open the file.
#pragma once

#include <wchar.h>

// True when `path` (a directory, no trailing backslash) is in the list, is a
// drive ("X:", exactly two units), or was made by CreateDirectoryW or found
// to exist (ERROR_ALREADY_EXISTS); false when the system refused it for
// another reason. A path made or found is remembered while the list holds
// fewer than kRememberedDirectoriesCapacity entries and its copy can be
// allocated. The first call of the process first adds the expansion of
// "{HOME}"; when that cannot be expanded the process ends through
// fatalExpansionError("{HOME}").
bool createDirectoryCached(const wchar_t* path);

// Makes sure the directory holding `path`, and every one above it, exists:
// tries the parent first and, only when that fails, its own parents and then
// the parent once more. A path that does not fit kPathCapacity units with its
// terminator ends the process through abort().
void createParentDirectories(const wchar_t* path);

// Makes the target directory now, as the first entry would: its ancestors
// as above, then the target directory itself as a new, private directory
// (platformCreatePrivateDirectory), which sets targetDirectoryCreated and
// is remembered. False, reporting nothing, when anything already exists
// under its name or it cannot be made (nothing was made under its name).
bool makeTargetDirectory();

// createParentDirectories for launcherState.targetPath, the entry being
// extracted. The first call first makes the target directory itself, once,
// unless targetDirectoryCreated is set already (makeTargetDirectory). When anything already exists
// under its name, or it cannot be made, the process ends with
// "Error, failed to create target directory '<path>'." on standard error
// and status 2.
void createContainingDirectory();
