#include "producer/stub_locate.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "producer/errors.h"
#include "producer/host_path.h"

namespace fs = std::filesystem;

std::vector<std::string> stubCandidates(const std::string& selfPath) {
  fs::path directory = hostPath(selfPath).parent_path();
  return {
      hostText((directory / ".." / "share" / "kestav-onefile" / "kestav-launcher.exe").lexically_normal()),
      hostText((directory / ".." / "windows" / "bin" / "kestav-launcher.exe").lexically_normal()),
      hostText((directory / "kestav-launcher.exe").lexically_normal()),
  };
}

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

std::string locateStub() {
  std::string self = ownExecutablePath();
  if (self.empty()) throw ProducerError("cannot find the packer's own location; give the stub with --stub");
  std::string searched;
  for (const std::string& candidate : stubCandidates(self)) {
    std::error_code error;
    if (fs::is_regular_file(hostPath(candidate), error)) return candidate;
    searched += "\n  " + candidate;
  }
  throw ProducerError("no launcher stub found; give one with --stub. Searched:" + searched);
}
