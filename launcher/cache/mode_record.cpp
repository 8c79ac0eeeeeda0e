#include "launcher/cache/mode_record.h"

#include <string.h>

#include "launcher/shared/failure_report.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "format/payload_format.h"
#include "launcher/platform/resources.h"

static uint16_t loadLe16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

bool readCacheModeRecord() {
  void* resource = platformFindResource(kCacheModeResourceId, kPayloadResourceType);
  if (resource == nullptr) return false;
  const uint8_t* bytes = platformLockResource(resource);
  uint32_t size = platformResourceSize(resource);
  if (bytes == nullptr || size < kCacheModeHeaderSize ||
      memcmp(bytes + kCacheModeMagicOffset, kCacheModeMagic, sizeof kCacheModeMagic) != 0 ||
      loadLe16(bytes + kCacheModeVersionOffset) != kCacheModeVersion ||
      loadLe16(bytes + kCacheModeModeOffset) != kCacheModeCached) {
    fatalError(kMessageCacheModeDamaged);
  }
  const uint8_t* digest = bytes + kCacheModeDigestOffset;
  for (uint32_t i = 0; i < kCacheDigestChars; ++i) {
    if (!cacheIsDigestDigit(digest[i])) fatalError(kMessageCacheModeDamaged);
    launcherState.cacheDigest[i] = static_cast<char>(digest[i]);
  }
  uint32_t units = loadLe16(bytes + kCacheModeTemplateUnitsOffset);
  if (units == 0 || units + 1 > kPathCapacity || kCacheModeHeaderSize + 2 * (units + 1) > size) {
    fatalError(kMessageCacheModeDamaged);
  }
  for (uint32_t i = 0; i <= units; ++i) {
    launcherState.cacheTemplate[i] = static_cast<wchar_t>(loadLe16(bytes + kCacheModeHeaderSize + 2 * i));
  }
  if (launcherState.cacheTemplate[units] != L'\0' || wcslen(launcherState.cacheTemplate) != units) {
    fatalError(kMessageCacheModeDamaged);
  }
  return true;
}
