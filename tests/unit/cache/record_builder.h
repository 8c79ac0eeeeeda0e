// Completion and mode records built byte by byte from the format header's
// fields, sound or damaged on purpose.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "format/cache_format.h"

struct RecordItem {
  std::u16string name;
  uint32_t kind;
  uint64_t size;
  uint64_t lastWrite;
};

struct RecordBlock {
  std::u16string relative;
  std::vector<RecordItem> items;
};

struct CompletionRecordParts {
  std::string magic{kCompletionMagic, sizeof kCompletionMagic};
  uint32_t version = kCompletionVersion;
  std::string digest;
  std::u16string mainName;
  // The path of the executable whose launch installed the directory; not
  // written for a record of the earlier version, which has none.
  std::u16string executablePath = u"C:\\apps\\app.exe";
  std::vector<RecordBlock> blocks;
  // When set, written instead of the true counts.
  int64_t blockCountOverride = -1;
  int64_t itemCountOverride = -1;
};

inline void putLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

inline void putText(std::string& out, const std::u16string& text) {
  putLe(out, text.size(), 4);
  for (char16_t unit : text) putLe(out, unit, 2);
}

inline void storeLe(std::string& out, uint32_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

inline std::string completionRecordBytes(const CompletionRecordParts& parts) {
  std::string out(kCompletionHeaderSize, '\0');
  out.replace(kCompletionMagicOffset, parts.magic.size(), parts.magic);
  storeLe(out, kCompletionVersionOffset, parts.version, 4);
  out.replace(kCompletionDigestOffset, parts.digest.size(), parts.digest);
  uint64_t items = 0;
  putText(out, parts.mainName);
  if (parts.version != kCompletionVersionWithoutExecutable) putText(out, parts.executablePath);
  for (const RecordBlock& block : parts.blocks) {
    putText(out, block.relative);
    putLe(out, block.items.size(), 4);
    for (const RecordItem& item : block.items) {
      putText(out, item.name);
      putLe(out, item.kind, 4);
      putLe(out, item.size, 8);
      putLe(out, item.lastWrite, 8);
    }
    items += block.items.size();
  }
  storeLe(out, kCompletionBlockCountOffset,
          parts.blockCountOverride >= 0 ? parts.blockCountOverride : parts.blocks.size(), 4);
  storeLe(out, kCompletionItemCountOffset, parts.itemCountOverride >= 0 ? parts.itemCountOverride : items, 4);
  return out;
}

struct ModeRecordParts {
  std::string magic{kCacheModeMagic, sizeof kCacheModeMagic};
  uint16_t version = kCacheModeVersion;
  uint16_t mode = kCacheModeCached;
  std::string digest;
  std::u16string templateText;
  int64_t unitsOverride = -1;  // when set, written instead of the template's length
  bool terminated = true;
  std::string trailer;  // after the template's zero unit: version 2's setting
};

inline std::string modeRecordBytes(const ModeRecordParts& parts) {
  std::string out(kCacheModeHeaderSize, '\0');
  out.replace(kCacheModeMagicOffset, parts.magic.size(), parts.magic);
  storeLe(out, kCacheModeVersionOffset, parts.version, 2);
  storeLe(out, kCacheModeModeOffset, parts.mode, 2);
  out.replace(kCacheModeDigestOffset, parts.digest.size(), parts.digest);
  storeLe(out, kCacheModeTemplateUnitsOffset,
          parts.unitsOverride >= 0 ? parts.unitsOverride : parts.templateText.size(), 2);
  for (char16_t unit : parts.templateText) putLe(out, unit, 2);
  if (parts.terminated) putLe(out, 0, 2);
  return out + parts.trailer;
}
