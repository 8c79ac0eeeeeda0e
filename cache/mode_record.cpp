#include "cache/mode_record.h"

#include <string.h>

#include "shared/failure_report.h"
#include "shared/launcher_state.h"
#include "shared/messages.h"
#include "format/payload_format.h"
#include "platform/resources.h"

static uint16_t loadLe16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

static bool isDigestChar(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool readCacheModeRecord() {
  void* resource = platformFindResource(kCacheModeResourceId, kPayloadResourceType);
  if (resource == nullptr) return false;
  const uint8_t* bytes = platformLockResource(resource);
  uint32_t size = platformResourceSize(resource);
  if (bytes == nullptr || size < kCacheModeHeaderSize || memcmp(bytes, kCacheModeMagic, 4) != 0 ||
      loadLe16(bytes + 4) != kCacheModeVersion || loadLe16(bytes + 6) != kCacheModeCached) {
    fatalError(kMessageCacheModeDamaged);
  }
  for (uint32_t i = 0; i < kCacheDigestChars; ++i) {
    if (!isDigestChar(bytes[8 + i])) fatalError(kMessageCacheModeDamaged);
    launcherState.cacheDigest[i] = static_cast<char>(bytes[8 + i]);
  }
  uint32_t units = loadLe16(bytes + 24);
  if (units == 0 || units + 1 > kPathCapacity || kCacheModeHeaderSize + 2 * (units + 1) > size) {
    fatalError(kMessageCacheModeDamaged);
  }
  for (uint32_t i = 0; i <= units; ++i) {
    launcherState.cacheTemplate[i] = static_cast<wchar_t>(loadLe16(bytes + kCacheModeHeaderSize + 2 * i));
  }
  if (launcherState.cacheTemplate[units] != L'\0' || wcslen(launcherState.cacheTemplate) != units) {
    fatalError(kMessageCacheModeDamaged);
  }
  launcherState.cachedMode = true;
  return true;
}
