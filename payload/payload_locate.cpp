#include "payload/payload_locate.h"

#include <string.h>

#include "launcher/build_config.h"
#include "launcher/failure_report.h"
#include "launcher/messages.h"
#include "platform/resources.h"

static const char kSignature[3] = {'Q', 'V', 'H'};

PayloadRegion locateAttachedPayload() {
  void* resource = platformFindResource(kPayloadResourceId, kPayloadResourceType);
  if (resource == nullptr) fatalError(kMessageHeaderNotFound);
  const uint8_t* bytes = platformLockResource(resource);
  uint32_t size = platformResourceSize(resource);
  if (bytes == nullptr || size < sizeof kSignature) fatalError(kMessageHeaderNotFound);
  if (memcmp(bytes, kSignature, sizeof kSignature) != 0) fatalError(kMessageHeaderNotFound);
  return PayloadRegion{bytes + sizeof kSignature, size - sizeof kSignature};
}
