#include "producer/host/own_executable.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "producer/host/host_path.h"

namespace fs = std::filesystem;

std::string ownExecutablePath() {
#ifdef _WIN32
  wchar_t buffer[32768];
  DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  if (length == 0 || length >= 32768) return "";
  return hostText(fs::path(std::wstring(buffer, length)));
#else
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : hostText(self);
#endif
}
