// The paths of the cached mode, all derived from the cache directory T:
// this launch's sibling, the name T is moved aside to, and a directory's
// completion record. A path that does not fit kPathCapacity ends the
// process through abort(), like every other text that overflows.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/shared/launcher_state.h"

// `path` = `first` `second` `third` (any of them may be empty).
void joinPath(PathBuffer path, const wchar_t* first, const wchar_t* second, const wchar_t* third);

// The directories "<name>-<digest><suffix>" beside T, told apart by the
// suffix after the digest.
enum SiblingKind : uint32_t {
  kSiblingUnknown,    // none of the others: never touched
  kSiblingInstalled,  // no suffix: an installed cache directory
  kSiblingPartial,    // ".partial-<pid>-<time>": a launch's extraction
  kSiblingOld,        // ".old-<pid>-<time>": a cache directory moved aside
};

// `path` = T + ".<kind>-<process id>-<system time>", unique to this launch,
// for kSiblingPartial or kSiblingOld.
void launchOwnSibling(PathBuffer path, SiblingKind kind);
// The same beside `directory`, another "<name>-<digest>" of the cache.
void launchOwnSiblingOf(PathBuffer path, const wchar_t* directory, SiblingKind kind);

// The kind of the sibling whose name continues with `suffix` after its
// digest; for kSiblingPartial, `*owner` is the process id it names and
// `*named` the system time it names (a partial sibling naming process 0 is
// kSiblingUnknown).
SiblingKind siblingKindOf(const wchar_t* suffix, uint32_t* owner, uint64_t* named);

// `path` = `directory` + "\" + the completion record's name.
void completionRecordPath(PathBuffer path, const wchar_t* directory);

// firstEntryPath = `directory` + "\" + `relativeName`; one that does not
// fit kFirstEntryPathCapacity ends the process through abort().
void setFirstEntryPath(const wchar_t* directory, const wchar_t* relativeName);
