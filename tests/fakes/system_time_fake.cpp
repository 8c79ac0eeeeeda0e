#include "launcher/platform/system_time.h"

#include "tests/fakes/platform_fakes.h"

uint64_t fakeSystemTime = 134116128000000000ull;

uint64_t platformSystemTime() { return fakeSystemTime; }
