#include "producer/cli/dependency_file.h"

#include <cstring>

#include "producer/host/errors.h"
#include "producer/host/output_file.h"
#include "producer/host/own_executable.h"
#include "producer/host/printable_text.h"
#include "producer/payload/folder_walk.h"

namespace {

// A character that Make or Ninja cannot read in a path however it is spelled.
bool readerRefuses(char c) {
  return std::strchr(";=^'&`|?*<>\"", c) != nullptr || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// "the character 'X'", or "the characters 'XY'" for a pair.
std::string characters(const std::string& text) {
  return (text.size() == 1 ? "the character '" : "the characters '") + text + "'";
}

}  // namespace

std::string dependencyFilePath(const std::string& path, DependencyFileRole role, std::string& unreadable) {
  std::string spelled;
  unreadable.clear();
  size_t backslashes = 0;  // written just before the current character
  for (char c : path) {
    if (c == '\n' || c == '\r' || c == '\0') {
      throw ProducerError(path + ": a line break or zero byte in the path, which a dependency file cannot hold");
    }
    if (unreadable.empty() && readerRefuses(c)) unreadable = std::string(1, c);
    // Make halves the backslashes before '#', Ninja keeps them.
    if (unreadable.empty() && backslashes > 0 && c == '#') unreadable = "\\#";
    if (c == ' ' || c == '#' || c == ':' || (c == '%' && role == DependencyFileRole::Target)) {
      spelled.append(backslashes, '\\');  // both readers halve them (Ninja not before '#')
      spelled += '\\';
    } else if (c == '$') {
      spelled += '$';
    }
    spelled += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  // A backslash at the end would join the next line.
  if (backslashes > 0) throw ProducerError(path + ": ends in a backslash, which a dependency file cannot hold");
  return spelled;
}

std::string dependencyFileText(const std::string& output, const std::vector<std::string>& inputs,
                               std::vector<std::string>& warnings) {
  std::string unreadable;
  std::string target = dependencyFilePath(output, DependencyFileRole::Target, unreadable);
  if (!unreadable.empty()) {
    throw ProducerError(output + ": " + characters(unreadable) +
                        " in the output's path cannot be written in a dependency file");
  }
  std::string rules, emptyRules;
  for (const std::string& input : inputs) {
    rules += target + ": " + dependencyFilePath(input, DependencyFileRole::Prerequisite, unreadable) + "\n";
    emptyRules += dependencyFilePath(input, DependencyFileRole::Target, unreadable) + ":\n";
    if (!unreadable.empty()) {
      warnings.push_back("warning: " + input + ": " + characters(unreadable) +
                         " cannot be read from a dependency file by Make or Ninja; a change of this file may "
                         "not pack again, or the output may be packed on every build");
    }
  }
  return rules + "\n" + emptyRules;
}

void writeDependencyFile(const std::string& path, const std::string& output, const FolderContents& contents,
                         const std::vector<std::string>& otherInputs, std::ostream& warnings) {
  std::vector<std::string> inputs;
  for (const FolderEntry& entry : contents.entries) inputs.push_back(entry.hostPath);
  inputs.insert(inputs.end(), otherInputs.begin(), otherInputs.end());
  std::string packer = ownExecutablePath();
  if (!packer.empty()) inputs.push_back(packer);
  inputs.insert(inputs.end(), contents.directories.begin(), contents.directories.end());
  std::vector<std::string> problems;
  std::string text = dependencyFileText(output, inputs, problems);
  for (const std::string& problem : problems) warnings << printableText(problem) << '\n';
  OutputFile file(path, false);
  file.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  file.commit();
}
