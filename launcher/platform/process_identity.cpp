#include "launcher/platform/process_identity.h"

#include <windows.h>

uint32_t platformCurrentProcessId() { return GetCurrentProcessId(); }
