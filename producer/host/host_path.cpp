#include "producer/host/host_path.h"

#include <algorithm>

// The system's own parts are in host_path_posix.cpp and host_path_windows.cpp.

bool isPathWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto mismatch = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return mismatch.first == outer.end();
}
