// Pausing the calling thread.
#pragma once

#include <stdint.h>

// A pause that never ends (INFINITE).
enum : uint32_t { kPlatformPauseForever = 0xFFFFFFFFu };

// Sleep(milliseconds).
void platformPause(uint32_t milliseconds);
