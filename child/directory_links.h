// Taking the directory links out of a directory before the shell deletes
// it, and the one deletion of a tree that does so.
#pragma once

#include <wchar.h>

// Walks the tree below `directory` (a terminated path, at most
// kPathCapacity - 1 units) without entering any directory that is a
// reparse point (a symbolic link or junction to a directory, or any other),
// and removes each such link itself with RemoveDirectoryW, which never
// touches what it leads to. The shell's delete may follow a directory link
// and delete its destination (Wine's does); without links left, it can
// only delete what lies below the target directory.
// True when no directory link is left: the shell's delete may run. False
// when one could not be removed (Wine cannot remove a link to a directory)
// or a path below would not fit the walk's buffer, so that what is below
// cannot be known: the shell's delete must not run, and the directory stays.
// A directory that cannot be listed (for example one that is gone) holds
// nothing that the walk can see, and counts as clear. Files, links to files
// among them, are left to the shell, which deletes a file link and not its
// destination.
bool removeDirectoryLinks(const wchar_t* directory);

// Deletes the tree at `path` (a terminated path) with the shell, passed as
// a list of exactly this one path, once removeDirectoryLinks has taken its
// directory links out. False, asking the shell nothing, for an empty path,
// one of kPathCapacity units or more, or a link that could not be taken
// out: the directory then stays. True when the shell was asked; whether the
// tree is gone is for the caller to see.
bool deleteTreeLinkSafe(const wchar_t* path);
