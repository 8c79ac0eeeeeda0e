#include "producer/cli/look_options.h"

#include <iostream>
#include <set>

#include "producer/host/errors.h"
#include "producer/host/printable_text.h"
#include "producer/payload/text_encoding.h"

const std::vector<OptionRow> kLookOptionRows = {
    {"--console", "", "", false, false,
     "the output's subsystem: console (3); default: console for a console main program, GUI for any other "
     "(a console launcher shares its caller's console, and the caller waits for it)"},
    {"--windows", "", "", false, false, "the output's subsystem: GUI (2)"},
    {"--icon", "", "FILE.ico", false, false,
     "the output's icon: every image of FILE.ico; default: the main program's first icon group, and no icon "
     "(Windows then shows its default one) when it has none"},
    {"--version-info", "", "KEY=VALUE", true, false,
     "a string of the output's version information, over the main program's (a new one when it has none); "
     "KEY is CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, OriginalFilename, "
     "ProductName or ProductVersion; FileVersion and ProductVersion must be four numbers from 0 to 65535 "
     "(1.2.3.4), which also set the fixed versions that Windows shows; default: the main program's version "
     "information as it is, and none when it has none"},
    {"--execution-level", "", "L", false, false,
     "the level that the output's manifest asks for: asInvoker, highestAvailable or requireAdministrator; "
     "default: the level in the main program's manifest (whose uiAccess is always taken), else asInvoker; "
     "nothing else of the main program's manifest is taken. A level lower than the main program's own is "
     "packed with a warning: Windows then cannot start the program"},
};

namespace {

// Four dotted numbers from 0 to 65535, as the fixed versions hold them.
bool isFourPartVersion(const std::string& text) {
  size_t parts = 0, start = 0;
  while (true) {
    size_t end = text.find('.', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoul(part) > 65535) return false;
    ++parts;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts == 4;
}

}  // namespace

LookOptions parseLookOptions(const Arguments& arguments) {
  const std::string& command = arguments.command;
  auto refuse = [&](const std::string& problem) { refuseUsage(command, problem); };
  LookOptions options;
  bool console = arguments.flag("--console"), windows = arguments.flag("--windows");
  if (console && windows) refuse("--console and --windows exclude each other");
  options.subsystem = console ? kSubsystemConsole : windows ? kSubsystemGui : 0;
  if (arguments.values.count("--icon")) {
    if (arguments.value("--icon").empty()) refuse("--icon needs an .ico file");
    options.iconFile = arguments.value("--icon");
  }
  if (arguments.values.count("--execution-level")) {
    std::string problem = executionLevelProblem(arguments.value("--execution-level"));
    if (!problem.empty()) refuse("--execution-level: " + problem);
    options.executionLevel = arguments.value("--execution-level");
  }
  std::set<std::string> keys;
  for (const std::string& item : arguments.all("--version-info")) {
    size_t equals = item.find('=');
    if (equals == std::string::npos) refuse("--version-info takes KEY=VALUE, not '" + item + "'");
    std::string key = item.substr(0, equals);
    std::string problem = versionKeyProblem(key);
    if (!problem.empty()) refuse("--version-info: " + problem);
    if (!keys.insert(key).second) refuse("--version-info: " + key + " given twice");
    std::u16string value;
    if (!utf8ToUtf16(item.substr(equals + 1), value)) refuse("--version-info " + key + ": not valid UTF-8");
    if ((key == "FileVersion" || key == "ProductVersion") && !isFourPartVersion(item.substr(equals + 1))) {
      refuse("--version-info " + key + "=" + item.substr(equals + 1) +
             ": not four numbers from 0 to 65535 (such as 1.2.3.4); Windows shows the fixed version, which "
             "is made from them, beside the string");
    }
    options.versionStrings.emplace_back(key, value);
  }
  return options;
}

void printLookWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::cerr << printableText("warning: " + warning) << '\n';
}
