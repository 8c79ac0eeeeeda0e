// The launch sequence of the cached mode.
#pragma once

#include <stdint.h>

// Runs one cached launch (readCacheModeRecord has returned true) and
// returns the exit status. Like the temporary mode's sequence, every
// failure ends the process where it is found.
uint32_t runCachedLaunch();
