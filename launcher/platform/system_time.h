// The system clock.
#pragma once

#include <stdint.h>

// GetSystemTimeAsFileTime(), read as one unsigned 64-bit count of 100-ns
// intervals since 1 January 1601 (UTC).
uint64_t platformSystemTime();
