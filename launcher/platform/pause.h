// Pausing the calling thread.
#pragma once

#include <stdint.h>

#include "launcher/platform/win32_values.h"  // kPlatformPauseForever, a pause that never ends

// Sleep(milliseconds).
void platformPause(uint32_t milliseconds);
