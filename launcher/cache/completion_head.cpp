#include "launcher/cache/completion_head.h"

#include <string.h>

#include "format/cache_format.h"
#include "launcher/extraction/entry_names.h"

bool completionNameIsConfined(const wchar_t* name) {
  return !isEntryNameSeparator(name[0]) && !entryNameIsUnsafe(name);
}

// A text of the record into `out`; false when it is cut short, does not fit
// or holds a zero unit.
static bool readText(RecordReader& reader, wchar_t* out, uint32_t capacity) {
  uint32_t units = 0;
  const uint8_t* text = recordGetText(reader, &units);
  return text != nullptr && recordCopyText(text, units, out, capacity);
}

bool readCompletionHead(RecordReader& reader, CompletionHead& head) {
  if (reader.size < kCompletionHeaderSize ||
      memcmp(reader.bytes + kCompletionMagicOffset, kCompletionMagic, sizeof kCompletionMagic) != 0) {
    return false;
  }
  reader.position = kCompletionVersionOffset;
  head.version = recordGet32(reader);
  if (head.version != kCompletionVersion && head.version != kCompletionVersionWithoutExecutable) return false;
  head.digest = reader.bytes + kCompletionDigestOffset;
  reader.position = kCompletionBlockCountOffset;
  head.blockCount = recordGet32(reader);
  reader.position = kCompletionItemCountOffset;
  head.itemCount = recordGet32(reader);
  if (!readText(reader, head.mainName, kFirstEntryPathCapacity)) return false;
  if (head.mainName[0] == L'\0' || !completionNameIsConfined(head.mainName)) return false;
  head.executablePath[0] = L'\0';
  if (head.version == kCompletionVersionWithoutExecutable) return true;
  return readText(reader, head.executablePath, kOwnModulePathCapacity) && head.executablePath[0] != L'\0';
}
