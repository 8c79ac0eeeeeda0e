// The packer's own path on Windows: GetModuleFileNameW of the process.
#include "producer/host/own_executable.h"

#include <windows.h>

#include <filesystem>

#include "producer/host/host_path.h"

namespace fs = std::filesystem;

std::string ownExecutablePath() {
  wchar_t buffer[32768];
  DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  if (length == 0 || length >= 32768) return "";
  return hostText(fs::path(std::wstring(buffer, length)));
}
