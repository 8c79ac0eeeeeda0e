// The completion record: what an installed cache directory holds, written
// last, and the check of a directory against it.
#pragma once

#include <wchar.h>

// Lists the tree below `directory` (one enumeration per directory) and
// writes what it holds, every file's size and last-write time as the
// listing gives them, into `directory`'s completion record, a new file
// flushed to the disk. `mainName` is the main program relative to
// `directory`. A failure ends the process: printSystemError("Error,
// couldn't write the completion record", code), exit(2).
void writeCompletionRecord(const wchar_t* directory, const wchar_t* mainName);

// Whether `directory` can be run from at once: it is a directory (not a
// link or junction) owned by the user the launcher runs as, holds a
// completion record for cacheDigest, and every file and directory the record
// lists is there with its kind and, for a file, its recorded size and
// last-write time (one enumeration per listed directory; what the record
// does not list is not looked at). On true, firstEntryPath is the main
// program in `directory` and completionRecordHold holds the record open
// (read-shared only) until the process ends. Decides without the decoder.
bool cacheDirectoryIsComplete(const wchar_t* directory);
