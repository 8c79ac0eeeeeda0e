#include "producer/cli/look_options.h"

#include <iostream>
#include <set>

#include "producer/host/errors.h"
#include "producer/host/printable_text.h"
#include "producer/payload/text_encoding.h"

const std::vector<std::string> kLookValueOptions = {"--icon", "--execution-level"};
const std::vector<std::string> kLookRepeatedOptions = {"--version-info"};
const std::vector<std::string> kLookFlags = {"--console", "--windows"};

namespace {

[[noreturn]] void refuse(const std::string& command, const std::string& problem) {
  throw ProducerError(command + ": " + problem + " (see 'kestav-onefile " + command + " --help')");
}

}  // namespace

LookOptions parseLookOptions(const std::string& command, const std::map<std::string, std::string>& values,
                             const std::map<std::string, std::vector<std::string>>& repeated,
                             const std::map<std::string, bool>& flags) {
  LookOptions options;
  bool console = flags.count("--console") > 0, windows = flags.count("--windows") > 0;
  if (console && windows) refuse(command, "--console and --windows exclude each other");
  options.subsystem = console ? kSubsystemConsole : windows ? kSubsystemGui : 0;
  if (auto icon = values.find("--icon"); icon != values.end()) {
    if (icon->second.empty()) refuse(command, "--icon needs an .ico file");
    options.iconFile = icon->second;
  }
  if (auto level = values.find("--execution-level"); level != values.end()) {
    std::string problem = executionLevelProblem(level->second);
    if (!problem.empty()) refuse(command, "--execution-level: " + problem);
    options.executionLevel = level->second;
  }
  std::set<std::string> keys;
  auto versionInfo = repeated.find("--version-info");
  for (const std::string& item : versionInfo == repeated.end() ? std::vector<std::string>() : versionInfo->second) {
    size_t equals = item.find('=');
    if (equals == std::string::npos) refuse(command, "--version-info takes KEY=VALUE, not '" + item + "'");
    std::string key = item.substr(0, equals);
    std::string problem = versionKeyProblem(key);
    if (!problem.empty()) refuse(command, "--version-info: " + problem);
    if (!keys.insert(key).second) refuse(command, "--version-info: " + key + " given twice");
    std::u16string value;
    if (!utf8ToUtf16(item.substr(equals + 1), value)) refuse(command, "--version-info " + key + ": not valid UTF-8");
    options.versionStrings.emplace_back(key, value);
  }
  return options;
}

void printLookWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << printableText("warning: " + warning) << '\n';
}
