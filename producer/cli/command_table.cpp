#include "producer/cli/command_table.h"

#include <sstream>

#include "producer/host/errors.h"

std::string Arguments::value(const std::string& name) const {
  auto it = values.find(name);
  return it == values.end() ? "" : it->second;
}

std::vector<std::string> Arguments::all(const std::string& name) const {
  auto it = repeated.find(name);
  return it == repeated.end() ? std::vector<std::string>() : it->second;
}

void refuseUsage(const std::string& command, const std::string& problem) {
  throw ProducerError(command + ": " + problem + " (see 'kestav-onefile " + command + " --help')");
}

namespace {

const OptionRow* findOption(const CommandRow& row, const std::string& name) {
  for (const OptionRow& option : row.options) {
    if (option.name == name || (!option.alias.empty() && option.alias == name)) return &option;
  }
  return nullptr;
}

std::string countText(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

Arguments parseArguments(const CommandRow& row, int argc, char** argv, int first) {
  Arguments arguments;
  arguments.command = row.name;
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    std::string argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      arguments.help = true;
      continue;
    }
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      arguments.positional.push_back(argument);
      continue;
    }
    std::string name = argument, value;
    size_t equals = argument.find('=');
    bool inlineValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const OptionRow* option = findOption(row, name);
    if (!option) refuseUsage(row.name, "unknown option '" + argument + "'");
    if (option->value.empty()) {
      if (inlineValue) refuseUsage(row.name, "option " + option->name + " takes no value");
      arguments.flags.insert(option->name);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) refuseUsage(row.name, "option " + option->name + " needs a value (" + option->value + ")");
      value = argv[++i];
      // "--icon --quiet": the value forgotten, the next option taken for it.
      const OptionRow* next = value.size() > 1 && value[0] == '-' ? findOption(row, value.substr(0, value.find('='))) : nullptr;
      if (next) {
        refuseUsage(row.name, "option " + option->name + " needs a value (" + option->value + ") before " + value +
                                  "; write " + option->name + "=" + value + " for a value that starts with '-'");
      }
    }
    if (option->repeatable) {
      arguments.repeated[option->name].push_back(value);
    } else if (!arguments.values.emplace(option->name, value).second) {
      refuseUsage(row.name, "option " + option->name + " given twice");
    }
  }
  if (arguments.help) return arguments;
  if (arguments.positional.size() != row.positionals.size()) {
    std::string names;
    for (const std::string& positional : row.positionals) names += " " + positional;
    refuseUsage(row.name, "expects " + countText(row.positionals.size(), "argument", "arguments") + " (" +
                              names.substr(1) + "), got " + std::to_string(arguments.positional.size()));
  }
  for (const OptionRow& option : row.options) {
    if (option.required && arguments.value(option.name).empty()) {
      refuseUsage(row.name, "option " + option.name + " is required (" + option.value + ")");
    }
  }
  return arguments;
}

std::string wrapText(const std::string& text, size_t firstIndent, size_t indent, size_t width) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  bool firstLine = true;
  while (std::getline(lines, line)) {
    size_t lead = line.find_first_not_of(' ');
    if (lead == std::string::npos) {
      out += "\n";
      firstLine = false;
      continue;
    }
    if (lead > 0) {
      // An indented line is a table row: kept as it stands.
      out += std::string(firstLine ? firstIndent : indent, ' ') + line + "\n";
      firstLine = false;
      continue;
    }
    size_t margin = firstLine ? firstIndent : indent;
    std::string current(margin, ' ');
    bool empty = true;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (!empty && current.size() + 1 + word.size() > width) {
        out += current + "\n";
        current.assign(indent, ' ');
        empty = true;
      }
      current += (empty ? "" : " ") + word;
      empty = false;
    }
    out += current + "\n";
    firstLine = false;
  }
  return out;
}

namespace {

std::string usageLine(const CommandRow& row) {
  std::string head = "usage: kestav-onefile " + row.name;
  std::vector<std::string> parts;
  for (const std::string& positional : row.positionals) parts.push_back(positional);
  for (const OptionRow& option : row.options) {
    if (!option.required) continue;
    parts.push_back((option.alias.empty() ? option.name : option.alias) + " " + option.value);
  }
  for (const OptionRow& option : row.options) {
    if (option.required) continue;
    std::string part = "[" + option.name + (option.value.empty() ? "" : " " + option.value) + "]";
    if (option.repeatable) part += "...";
    parts.push_back(part);
  }
  std::string out, current = head;
  for (const std::string& part : parts) {
    if (current.size() + 1 + part.size() > 79 && current.size() > head.size()) {
      out += current + "\n";
      current.assign(head.size(), ' ');
    }
    current += " " + part;
  }
  return out + current + "\n";
}

constexpr size_t kHelpColumn = 24;

std::string optionLines(const OptionRow& option) {
  std::string left = "  " + (option.alias.empty() ? "" : option.alias + ", ") + option.name;
  if (!option.value.empty()) left += " " + option.value;
  std::string help = option.help + (option.repeatable ? "; may be repeated" : "");
  if (left.size() + 2 > kHelpColumn) return left + "\n" + wrapText(help, kHelpColumn, kHelpColumn);
  std::string wrapped = wrapText(help, kHelpColumn, kHelpColumn);
  return left + wrapped.substr(left.size());
}

}  // namespace

std::string commandHelp(const CommandRow& row) {
  std::string out = usageLine(row) + "\n";
  if (!row.about.empty()) out += wrapText(row.about, 0, 0) + "\n";
  for (const OptionRow& option : row.options) out += optionLines(option);
  if (!row.notes.empty()) out += "\n" + wrapText(row.notes, 0, 0);
  return out;
}

std::string toolHelp(const std::vector<CommandRow>& rows, const std::string& about, const std::string& notes) {
  std::string out = "usage: kestav-onefile COMMAND [ARGUMENTS]\n\n" + wrapText(about, 0, 0) + "\ncommands:\n";
  for (const CommandRow& row : rows) {
    std::string left = "  " + row.name;
    for (const std::string& positional : row.positionals) left += " " + positional;
    for (const OptionRow& option : row.options) {
      if (option.required) left += " " + (option.alias.empty() ? option.name : option.alias) + " " + option.value;
    }
    if (left.size() + 2 > 30) out += left + "\n" + std::string(30, ' ') + row.summary + "\n";
    else out += left + std::string(30 - left.size(), ' ') + row.summary + "\n";
  }
  return out + "\n" + wrapText(notes, 0, 0);
}
