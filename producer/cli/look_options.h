// The options that choose the output's look (subsystem, icon, version
// information, execution level), shared by pack and attach, checked before
// anything is read or written.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "producer/pe/application_look.h"

// The options' names: those that take a value, those that may be repeated,
// and the flags.
extern const std::vector<std::string> kLookValueOptions;
extern const std::vector<std::string> kLookRepeatedOptions;
extern const std::vector<std::string> kLookFlags;

// The look chosen by `values` (option -> value), `repeated` (option ->
// every value) and `flags` of `command`. Throws ProducerError naming the
// option for a value that is not allowed.
LookOptions parseLookOptions(const std::string& command, const std::map<std::string, std::string>& values,
                             const std::map<std::string, std::vector<std::string>>& repeated,
                             const std::map<std::string, bool>& flags);

// Prints the warnings of a main program's look on stderr.
void printLookWarnings(const std::vector<std::string>& warnings);
