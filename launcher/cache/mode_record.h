// Reading the cached mode's record from the running executable.
#pragma once

#include "format/cache_format.h"
#include "launcher/shared/launcher_state.h"

// The cached mode, for an executable with a mode record: its digest and
// template, and the cache directory (T) that the template gives. In this
// mode targetDirectory is this launch's own sibling of T, which only an
// extraction creates (targetDirectoryCreated). Used by the main thread
// only; static storage, zero at process start.
struct CacheMode {
  char cacheDigest[kCacheDigestChars + 1];
  PathBuffer cacheTemplate;
  PathBuffer cacheDirectory;
};
extern CacheMode cacheMode;

// Finds resource RT_RCDATA 28. False, changing nothing, when there is none:
// the launch runs in the temporary mode. True with cacheDigest and
// cacheTemplate set from it for a record of the cached mode; false for a
// version 2 record of the temporary mode. A version 2 record that asks for
// the child's own name sets it (launcher/child/child_command_line.h). A record that is damaged, of another version or
// with a template that does not fit ends the process through
// fatalError("Error, couldn't read the cache mode record.").
bool readCacheModeRecord();
