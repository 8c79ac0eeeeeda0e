// Whether another process is still there.
#pragma once

#include <stdint.h>

// Whether the process that had id `processId` at system time `namedAt`
// (FILETIME units) may still be running: false only when the system says
// there is no such process (OpenProcess refuses the id as invalid), it has
// ended, or the process now holding the id was created after `namedAt`, so
// that it is another one that reuses the id (the system hands ids out
// again at once). A process that cannot be opened, or whose creation time
// cannot be read, counts as running.
bool platformProcessMayBeRunning(uint32_t processId, uint64_t namedAt);
