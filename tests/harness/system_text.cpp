#include "tests/harness/system_text.h"

std::string systemText(DWORD code, bool* found) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                 nullptr, code, 0x409, reinterpret_cast<char*>(&text), 0, nullptr);
  if (found) *found = text != nullptr;
  std::string copy = text ? text : "";
  LocalFree(text);
  return copy;
}

std::string inTextMode(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
