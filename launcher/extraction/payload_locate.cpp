#include "launcher/extraction/payload_locate.h"

#include <string.h>

#include "launcher/shared/failure_report.h"
#include "launcher/shared/messages.h"
#include "format/payload_format.h"
#include "launcher/platform/resources.h"

PayloadRegion locateAttachedPayload() {
  void* resource = platformFindResource(kPayloadResourceId, kPayloadResourceType);
  if (resource == nullptr) fatalError(kMessageHeaderNotFound);
  const uint8_t* bytes = platformLockResource(resource);
  uint32_t size = platformResourceSize(resource);
  if (bytes == nullptr || size < kPayloadSignatureSize) fatalError(kMessageHeaderNotFound);
  if (memcmp(bytes, kPayloadSignature, kPayloadSignatureSize) != 0) fatalError(kMessageHeaderNotFound);
  return PayloadRegion{bytes + kPayloadSignatureSize, size - kPayloadSignatureSize};
}
