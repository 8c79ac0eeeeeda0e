// Making the directories above the target directory (the temporary folder
// and its ancestors) that it needs, by path, and remembering the ones known
// to exist (launcherState.rememberedDirectories). The list starts with the
// user's profile directory ("{HOME}"), which is never made or tested; paths
// are compared exactly, letter case included. Nothing here reports a
// failure: a directory that cannot be made shows up as the failure to make
// the target directory. Below the target directory every directory is this
// launch's own (launcher/extraction/extraction_tree.h).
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
