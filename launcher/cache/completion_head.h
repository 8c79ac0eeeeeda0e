// The head of a completion record (format/cache_format.h): its fixed fields
// and the two texts that follow them, read and checked from the record's
// bytes alone, and the rule that every name the record gives obeys.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/cache/record_bytes.h"
#include "launcher/shared/launcher_state.h"

struct CompletionHead {
  // kCacheDigestChars ASCII bytes, in place in the record.
  const uint8_t* digest;
  uint32_t version;
  uint32_t blockCount;
  uint32_t itemCount;
  // The main program relative to the directory, terminated.
  wchar_t mainName[kFirstEntryPathCapacity];
  // The path of the executable whose launch installed the directory,
  // terminated; empty for a record of kCompletionVersionWithoutExecutable.
  wchar_t executablePath[kOwnModulePathCapacity];
};

// Reads the head from the start of `reader`'s bytes and leaves the reader
// at the first block. False for bytes that are cut short or of another
// kind, a version this launcher does not read, a main program's name that
// is not confined (completionNameIsConfined) or is empty, an executable's
// path that is empty, or a text that does not fit its copy. The digest is
// not compared with anything.
bool readCompletionHead(RecordReader& reader, CompletionHead& head);

// Whether `name` (terminated), joined below a cache directory with one
// backslash, stays inside it: the rule of the payload's entry names
// (launcher/extraction/entry_names.h), and no separator at its start, which would make
// it a rooted path of its own. The empty name (the directory itself)
// passes.
bool completionNameIsConfined(const wchar_t* name);
