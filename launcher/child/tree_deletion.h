// Deleting a directory tree or a file, and moving one, through
// handles only: every entry is opened without following a final link,
// checked by its handle to be what its parent's listing named at that very
// place, and deleted or renamed through the same handle. Nothing here
// follows a link or acts on a path resolved a second time.
#pragma once

#include <stdint.h>
#include <wchar.h>

// The paths these take: a full path ("X:\...", "\\server\share\..." or
// "\\?\..."), at most kPathCapacity - 1 units, naming an entry below its
// parent (a name after the last backslash). Anything else (empty, relative,
// too long) is refused before any call is made.

// Deletes the directory `path` and everything below it, depth first:
// - the directory must be found, by its handle, at its parent's final path
//   and its own name: a link in its place (a Windows link is removed itself;
//   a Unix symbolic link under Wine, which a handle cannot open as itself,
//   is left), or a directory moved from elsewhere, is never walked;
// - each entry that its listing names is opened, checked and deleted the
//   same way, its read-only attribute cleared first; a link (a Windows link,
//   a Unix link to a file) is removed itself, never what it leads to;
// - an entry that cannot be deleted (in use, a Unix link to a directory, a
//   path that would not fit the walk's buffer) is passed over, and the walk
//   goes on with the others, so that a retry later finds only what is left.
// True when the directory is gone: deleted now, or not there at all.
bool deleteTree(const wchar_t* path);

// Deletes the file `path`, checked as each entry of deleteTree is (a link
// there goes itself; a directory there is left). 0, or the system's code:
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a file that is not
// there, ERROR_SHARING_VIOLATION for one in use, ERROR_BAD_PATHNAME for a
// path of another form.
uint32_t deleteFileEntry(const wchar_t* path);

// Renames the directory or file `from` to `to` (a full path; never
// replacing what is there), through a handle on `from` checked as
// deleteTree checks its directory: a link under the name is never moved
// (Wine would move what it leads to). 0, or the system's code
// (ERROR_ALREADY_EXISTS when `to` is taken; ERROR_BAD_PATHNAME for a path
// of another form; ERROR_ACCESS_DENIED for a link, or anything found
// elsewhere than at `from`).
uint32_t moveEntry(const wchar_t* from, const wchar_t* to);
