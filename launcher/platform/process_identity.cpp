#include "launcher/platform/process_identity.h"

#include <windows.h>

uint32_t platformCurrentProcessId() { return GetCurrentProcessId(); }

uint32_t platformProcessIdOf(void* process) { return GetProcessId(process); }
