// The running process's own identity.
#pragma once

#include <stdint.h>

// GetCurrentProcessId(): the id of the running process.
uint32_t platformCurrentProcessId();

// GetProcessId(process): the id of the process behind a handle, 0 on failure.
uint32_t platformProcessIdOf(void* process);
