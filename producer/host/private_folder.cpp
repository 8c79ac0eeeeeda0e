#include "producer/host/private_folder.h"

#include <filesystem>
#include <system_error>

#include "producer/host/host_path.h"

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(hostPath(root_), ignored);  // links inside are removed, never followed
}
