#include "producer/pe/system_dlls.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

const char* const kSystemDlls[] = {
#include "producer/pe/windows_system_dlls.inc"
};

const char* const kApiSetPrefixes[] = {"api-ms-win-", "ext-ms-"};

const char* const kRedistributablePrefixes[] = {"vcruntime", "msvcp", "msvcr", "vcomp", "concrt"};

// The file name alone, lower case.
std::string lowerFileName(const std::string& name) {
  std::string lower;
  size_t slash = name.find_last_of("/\\");
  for (char c : name.substr(slash == std::string::npos ? 0 : slash + 1)) {
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower;
}

}  // namespace

bool isWindowsSystemDll(const std::string& name) {
  std::string lower = lowerFileName(name);
  for (const char* prefix : kApiSetPrefixes) {
    if (lower.rfind(prefix, 0) == 0) return true;
  }
  return std::any_of(std::begin(kSystemDlls), std::end(kSystemDlls),
                     [&](const char* system) { return lower == system; });
}

bool isRedistributableDll(const std::string& name) {
  std::string lower = lowerFileName(name);
  return std::any_of(std::begin(kRedistributablePrefixes), std::end(kRedistributablePrefixes),
                     [&](const char* prefix) { return lower.rfind(prefix, 0) == 0; });
}
