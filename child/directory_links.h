// Taking the links out of a directory before the shell deletes it, and the
// one deletion of a tree that does so.
#pragma once

#include <stdint.h>
#include <wchar.h>

// Walks the tree below `directory` (a terminated path, at most
// kPathCapacity - 1 units) without entering any directory that is a
// reparse point (a symbolic link or junction to a directory, or any other),
// and removes each such link itself with RemoveDirectoryW, which never
// touches what it leads to. Each file is checked too: one that is a link
// (listed as a reparse point, or, as Wine shows a Unix symbolic link, a
// plain file that the system finds at another path than its own:
// platform/tree_deletion.h) is removed itself, never its destination. The
// shell's delete may follow a link and delete its destination (Wine's does,
// for both kinds); without links left, it can only delete what lies below
// the directory.
// True when no link is left: the shell's delete may run. False when one
// could not be removed (Wine cannot remove a link to a directory) or a path
// below would not fit the walk's buffer, so that what is below cannot be
// known: the shell's delete must not run, and the directory stays. A
// directory that cannot be listed (for example one that is gone) holds
// nothing that the walk can see, and counts as clear.
bool removeDirectoryLinks(const wchar_t* directory);

// Deletes the tree at `path` (a terminated path) with the shell, passed as
// a list of exactly this one path, once removeDirectoryLinks has taken its
// links out. False, asking the shell nothing, for an empty path,
// one of kPathCapacity units or more, or a link that could not be taken
// out: the directory then stays. True when the shell was asked; whether the
// tree is gone is for the caller to see.
bool deleteTreeLinkSafe(const wchar_t* path);

// Deletes the file at `path` (a terminated path), and where it is a link
// (as removeDirectoryLinks tells one), the link itself: DeleteFileW alone
// would delete a Unix symbolic link's destination under Wine. 0, or the
// system's code of the failed call (a file that is not there: the code of
// DeleteFileW for it, ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND).
uint32_t deleteFileLinkSafe(const wchar_t* path);
