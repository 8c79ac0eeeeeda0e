// Reading the report that probe.exe writes (its format is described at the
// top of tests/probe/probe.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProbeReport {
  // Every line in order, with the value decoded (UTF-8).
  std::vector<std::pair<std::string, std::string>> entries;

  bool has(const std::string& key) const;
  // The first value of `key`; empty when missing.
  std::string value(const std::string& key) const;
  // Every value of `key`, in order (for ctrl-event).
  std::vector<std::string> values(const std::string& key) const;
};

// The report at `path`; no entries when the file does not exist.
ProbeReport readProbeReport(const std::wstring& path);

// The probe: binaryDirectory() + "\probe.exe".
std::wstring probePath();
