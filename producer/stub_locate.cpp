#include "producer/stub_locate.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "producer/errors.h"

namespace fs = std::filesystem;

std::vector<std::string> stubCandidates(const std::string& selfPath) {
  fs::path directory = fs::path(selfPath).parent_path();
  return {
      (directory / ".." / "share" / "kestav-onefile" / "kestav-launcher.exe").lexically_normal().string(),
      (directory / ".." / "windows" / "bin" / "kestav-launcher.exe").lexically_normal().string(),
      (directory / "kestav-launcher.exe").lexically_normal().string(),
  };
}

std::string ownExecutablePath() {
#ifdef _WIN32
  wchar_t buffer[32768];
  DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  if (length == 0 || length >= 32768) return "";
  return fs::path(std::wstring(buffer, length)).string();
#else
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
#endif
}

std::string locateStub() {
  std::string self = ownExecutablePath();
  if (self.empty()) throw ProducerError("cannot find the packer's own location; give the stub with --stub");
  std::string searched;
  for (const std::string& candidate : stubCandidates(self)) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
    searched += "\n  " + candidate;
  }
  throw ProducerError("no launcher stub found; give one with --stub. Searched:" + searched);
}
