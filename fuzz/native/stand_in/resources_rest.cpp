// The executable's resources where no executable is around the fuzzed
// stream: none, so no splash record. A file of its own, so that a fuzzer
// with resources of its own (cache/cache_stand_in.cpp) never pulls it.
#include "launcher/platform/resources.h"

void* platformFindResource(uint16_t, uint16_t) { return nullptr; }
const uint8_t* platformLockResource(void*) { return nullptr; }
uint32_t platformResourceSize(void*) { return 0; }
