// launcher/platform/resources.h over fakeResources: a resource's handle is its map
// entry.
#include "launcher/platform/resources.h"

#include "tests/fakes/platform_fakes.h"

std::map<std::pair<uint16_t, uint16_t>, std::string> fakeResources;

void* platformFindResource(uint16_t id, uint16_t type) {
  auto found = fakeResources.find({type, id});
  return found == fakeResources.end() ? nullptr : &found->second;
}

const uint8_t* platformLockResource(void* resource) {
  return reinterpret_cast<const uint8_t*>(static_cast<std::string*>(resource)->data());
}

uint32_t platformResourceSize(void* resource) {
  return static_cast<uint32_t>(static_cast<std::string*>(resource)->size());
}
