#include "launcher/cache/mode_record.h"

#include <string.h>

#include "launcher/child/child_command_line.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "format/payload_format.h"
#include "launcher/platform/resources.h"

CacheMode cacheMode;

static uint16_t loadLe16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

// The version 2 record's setting of the child's command line, after the
// template's zero unit.
static void readArgv0Setting(const uint8_t* bytes, uint32_t size, uint32_t templateUnits) {
  uint32_t at = kCacheModeHeaderSize + 2 * (templateUnits + 1);
  if (at + 2 > size) fatalError(kMessageCacheModeDamaged);
  uint16_t setting = loadLe16(bytes + at);
  if (setting == kCacheArgv0Child) {
    childCommandLineNamesChild();
  } else if (setting != kCacheArgv0Launcher) {
    fatalError(kMessageCacheModeDamaged);
  }
}

bool readCacheModeRecord() {
  void* resource = platformFindResource(kCacheModeResourceId, kPayloadResourceType);
  if (resource == nullptr) return false;
  const uint8_t* bytes = platformLockResource(resource);
  uint32_t size = platformResourceSize(resource);
  if (bytes == nullptr || size < kCacheModeHeaderSize ||
      memcmp(bytes + kCacheModeMagicOffset, kCacheModeMagic, sizeof kCacheModeMagic) != 0) {
    fatalError(kMessageCacheModeDamaged);
  }
  uint16_t version = loadLe16(bytes + kCacheModeVersionOffset);
  uint16_t mode = loadLe16(bytes + kCacheModeModeOffset);
  bool cached = mode == kCacheModeCached;
  if ((version != kCacheModeVersion && version != kCacheModeVersionWithArgv0) ||
      (!cached && !(version == kCacheModeVersionWithArgv0 && mode == kCacheModeTemporary))) {
    fatalError(kMessageCacheModeDamaged);
  }
  const uint8_t* digest = bytes + kCacheModeDigestOffset;
  for (uint32_t i = 0; i < kCacheDigestChars; ++i) {
    if (!cacheIsDigestDigit(digest[i])) fatalError(kMessageCacheModeDamaged);
    cacheMode.cacheDigest[i] = static_cast<char>(digest[i]);
  }
  // The cached mode names its directory; the temporary mode's record has
  // an empty template.
  uint32_t units = loadLe16(bytes + kCacheModeTemplateUnitsOffset);
  if ((units == 0) == cached || units + 1 > kPathCapacity || kCacheModeHeaderSize + 2 * (units + 1) > size) {
    fatalError(kMessageCacheModeDamaged);
  }
  for (uint32_t i = 0; i <= units; ++i) {
    cacheMode.cacheTemplate[i] = static_cast<wchar_t>(loadLe16(bytes + kCacheModeHeaderSize + 2 * i));
  }
  if (cacheMode.cacheTemplate[units] != L'\0' || wcslen(cacheMode.cacheTemplate) != units) {
    fatalError(kMessageCacheModeDamaged);
  }
  if (version == kCacheModeVersionWithArgv0) readArgv0Setting(bytes, size, units);
  return cached;
}
