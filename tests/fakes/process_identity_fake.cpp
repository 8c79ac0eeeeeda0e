#include "launcher/platform/process_identity.h"

#include "tests/fakes/platform_fakes.h"

uint32_t fakeProcessId = 5120;

uint32_t platformCurrentProcessId() { return fakeProcessId; }
