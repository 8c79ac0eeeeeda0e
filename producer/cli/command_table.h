// The command line as one table: each command is a row with its name, its
// positional arguments, its options (with or without a value, repeatable
// or not, required or not, each with its help text), the text around them
// and the function that runs it. The parser and the help both read the
// rows, so an option is added in one place and the help cannot drift from
// what is parsed.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct OptionRow {
  std::string name;         // "--output"
  std::string alias;        // "-o", or ""
  std::string value;        // what the value is called ("OUT.exe"); "" for a flag
  bool repeatable = false;  // may be given again, every value kept
  bool required = false;
  std::string help;         // one paragraph, wrapped when printed
};

// What one command was given, by option name (the long one).
struct Arguments {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> repeated;
  std::set<std::string> flags;
  bool help = false;

  bool flag(const std::string& name) const { return flags.count(name) > 0; }
  // The value of an option, or "" when it was not given.
  std::string value(const std::string& name) const;
  // Every value of a repeatable option, in order.
  std::vector<std::string> all(const std::string& name) const;
};

struct CommandRow {
  std::string name;
  std::vector<std::string> positionals;  // "APP_DIR"
  std::string summary;                   // one line of the tool's help
  std::vector<OptionRow> options;
  std::string about;  // paragraphs printed before the options
  std::string notes;  // paragraphs printed after them
  int (*run)(const Arguments&) = nullptr;
};

// Throws ProducerError "COMMAND: PROBLEM (see 'kestav-onefile COMMAND --help')".
[[noreturn]] void refuseUsage(const std::string& command, const std::string& problem);

// Parses argv[first...] for `row`: options by name or alias, values after
// the option or after '=' (long names only), "--" ending the options,
// "--help"/"-h" asking for help. Throws (refuseUsage) for an unknown option,
// a missing value, an option given twice that is not repeatable, a missing
// required option or the wrong number of positional arguments (the last two
// not with --help).
Arguments parseArguments(const CommandRow& row, int argc, char** argv, int first);

// The help of one command: the usage line made from the row, its text and
// its options, wrapped to 79 columns.
std::string commandHelp(const CommandRow& row);

// The tool's help: `about`, one line per command, `notes`.
std::string toolHelp(const std::vector<CommandRow>& rows, const std::string& about, const std::string& notes);

// `text` wrapped to `width` columns, every line after the first indented
// by `indent` spaces and the first by `firstIndent`. Line breaks in `text`
// are kept, and a line of it that starts with a space is kept as it is.
std::string wrapText(const std::string& text, size_t firstIndent, size_t indent, size_t width = 79);
