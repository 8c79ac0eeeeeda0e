// The system's texts for error codes.
#pragma once

#include <stdint.h>

// The US-English text of a system error code, in the ANSI code page, as
// FormatMessageA returns it (with its own line break). Null when the system
// has no such text. The text is allocated by the system and never released:
// its only caller ends the process right afterwards.
const char* platformSystemMessageText(uint32_t code);

// GetLastError(): the calling thread's last error code.
uint32_t platformLastError();
