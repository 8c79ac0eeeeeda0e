#include "producer/host/confined_directory.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "producer/host/confined_directory_parts.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"

// The system's own parts are in confined_directory_posix.cpp and
// confined_directory_windows.cpp.

namespace fs = std::filesystem;

std::string randomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix.push_back(kLetters[device() % (sizeof kLetters - 1)]);
  return suffix;
}

ConfinedDirectory::ConfinedDirectory(ConfinedDirectory&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

ConfinedDirectory& ConfinedDirectory::operator=(ConfinedDirectory&& other) noexcept {
  std::swap(path_, other.path_);
  std::swap(handle_, other.handle_);
  return *this;
}

ConfinedFile::ConfinedFile(ConfinedFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

void makeDirectories(const std::string& path, bool create, bool* created) {
  bool made = false;
  if (create) {
    std::error_code error;
    made = fs::create_directories(hostPath(path), error);
    if (error) throw ProducerError(path + ": cannot create the directory: " + error.message());
  }
  if (created) *created = made;
}

