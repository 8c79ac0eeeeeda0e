#include "producer/cli/stub_locate.h"

#include <filesystem>
#include <system_error>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/host/own_executable.h"

namespace fs = std::filesystem;

std::vector<std::string> stubCandidates(const std::string& selfPath) {
  fs::path directory = hostPath(selfPath).parent_path();
  return {
      hostText((directory / ".." / "share" / "kestav-onefile" / "kestav-launcher.exe").lexically_normal()),
      hostText((directory / ".." / "windows" / "bin" / "kestav-launcher.exe").lexically_normal()),
      hostText((directory / "kestav-launcher.exe").lexically_normal()),
  };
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
