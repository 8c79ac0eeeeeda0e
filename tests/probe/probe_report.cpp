#include "tests/probe/probe_report.h"

#include <stdlib.h>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/scratch.h"

bool ProbeReport::has(const std::string& key) const {
  for (const auto& [k, v] : entries) {
    if (k == key) return true;
  }
  return false;
}

std::string ProbeReport::value(const std::string& key) const {
  for (const auto& [k, v] : entries) {
    if (k == key) return v;
  }
  return "";
}

std::vector<std::string> ProbeReport::values(const std::string& key) const {
  std::vector<std::string> found;
  for (const auto& [k, v] : entries) {
    if (k == key) found.push_back(v);
  }
  return found;
}

static std::string decoded(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      out += static_cast<char>(strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

ProbeReport readProbeReport(const std::wstring& path) {
  ProbeReport report;
  std::string text = readFileBytes(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    size_t equals = line.find('=');
    if (equals != std::string::npos) {
      report.entries.emplace_back(line.substr(0, equals), decoded(line.substr(equals + 1)));
    }
    start = end + 1;
  }
  return report;
}

std::wstring probePath() { return binaryDirectory() + L"\\probe.exe"; }
