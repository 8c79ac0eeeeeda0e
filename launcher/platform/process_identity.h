// The running process's own identity.
#pragma once

#include <stdint.h>

// GetCurrentProcessId(): the id of the running process.
uint32_t platformCurrentProcessId();
