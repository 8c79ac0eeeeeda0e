// Whether another process is still there.
#pragma once

#include <stdint.h>

// Whether a process with id `processId` may still be running: false only
// when the system says there is no such process (OpenProcess refuses the id
// as invalid) or it has ended; a process that cannot be opened counts as
// running.
bool platformProcessMayBeRunning(uint32_t processId);
