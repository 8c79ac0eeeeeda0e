// The packer's own path on Linux: the link /proc/self/exe.
#include "producer/host/own_executable.h"

#include <filesystem>
#include <system_error>

#include "producer/host/host_path.h"

namespace fs = std::filesystem;

std::string ownExecutablePath() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : hostText(self);
}
