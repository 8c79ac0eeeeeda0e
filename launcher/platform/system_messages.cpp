#include "launcher/platform/system_messages.h"

#include <windows.h>

const char* platformSystemMessageText(uint32_t code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_FROM_SYSTEM,
                 nullptr,  // no source: the system's own message table
                 code,
                 0x409,  // US English only; no other language is tried
                 reinterpret_cast<char*>(&text),  // with ALLOCATE_BUFFER: where the pointer goes
                 0, nullptr);
  return text;
}

uint32_t platformLastError() { return GetLastError(); }
