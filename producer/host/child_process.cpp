#include "producer/host/child_process.h"

#include <cstdlib>

#include "producer/host/child_process_parts.h"

std::string findProgramOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string directories = path;
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(pathListSeparator(), start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;  // an empty entry (the current directory) is not searched
    for (const std::string& suffix : programSuffixes()) {
      std::string candidate = directory + "/" + program + suffix;
      if (isRunnableFile(candidate)) return candidate;
    }
  }
  return "";
}
