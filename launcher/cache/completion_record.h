// The completion record: what an installed cache directory holds, written
// last, and the check of a directory against it.
#pragma once

#include <wchar.h>

#include "launcher/platform/handles.h"

// The completion record of the directory the child runs from, open for
// the launcher's whole life so that no other launch deletes it meanwhile.
// Main thread only; static storage, null at process start.
extern PlatformHandle completionRecordHold;

// Lists the tree below `directory` (one enumeration per directory, through
// the extraction's held handle on each directory it made while it holds
// them, launcher/extraction/extraction_tree.h, by path otherwise) and
// writes what it holds, every file's size and last-write time as the
// listing gives them, into `directory`'s completion record, a new file
// (not flushed: a record lost with the files is damage). `mainName` is the main program relative to
// `directory`; ownModulePath, which must be set, is recorded as the
// executable the directory belongs to. A failure ends the process:
// fatalSystemError("Error, couldn't write the completion record", code),
// status 2.
void writeCompletionRecord(const wchar_t* directory, const wchar_t* mainName);

// A check of a cache directory under way (see cacheDirectoryIsComplete).
struct CacheCheck;

// Begins the check of `directory`: its own entry, its owner and its record
// are checked at once, and the listings of the directories the record
// names start on worker threads, so that the caller can do other work
// meanwhile. Null when the directory already fails; otherwise the check
// must be ended with cacheCheckFinish.
CacheCheck* cacheCheckBegin(const wchar_t* directory);

// The main program's path relative to the directory, as the record names
// it: known once the check has begun, trusted only once it has passed.
const wchar_t* cacheCheckMainName(const CacheCheck* check);

// Joins the listings (the calling thread lists too) and ends the check:
// the result of cacheDirectoryIsComplete, with its effects on true. Frees
// `check`.
bool cacheCheckFinish(CacheCheck* check);

// Whether `directory` can be run from at once: it is a directory (not a
// link or junction) owned by the user the launcher runs as, holds a
// completion record for cacheDigest (launcher/cache/completion_head.h) whose every
// name is confined to the directory and whose main program is a file it
// lists, below directories it lists, and every file and directory the record
// lists is there with its kind and, for a file, its recorded size and
// last-write time (one enumeration per listed directory; what the record
// does not list is not looked at). On true, firstEntryPath is the main
// program in `directory` and completionRecordHold holds the record open
// (read-shared only) until the process ends. Decides without the decoder.
bool cacheDirectoryIsComplete(const wchar_t* directory);
