#include "launcher/platform/pause.h"

#include <windows.h>

void platformPause(uint32_t milliseconds) { Sleep(milliseconds); }
