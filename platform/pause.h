// Pausing the calling thread.
#pragma once

#include <stdint.h>

// Sleep(milliseconds).
void platformPause(uint32_t milliseconds);
