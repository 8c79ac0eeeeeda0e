// The options that choose the output's look (subsystem, icon, version
// information, execution level), shared by pack and attach, checked before
// anything is read or written.
#pragma once

#include <string>
#include <vector>

#include "producer/cli/command_table.h"
#include "producer/pe/application_look.h"

// The rows of these options, for the commands that take them.
extern const std::vector<OptionRow> kLookOptionRows;

// The look chosen by `arguments`. Throws ProducerError naming the option
// for a value that is not allowed; a FileVersion or ProductVersion must be
// four numbers from 0 to 65535 (1.2.3.4), which the fixed versions take too.
LookOptions parseLookOptions(const Arguments& arguments);

// Prints the warnings of a main program's look on stderr.
void printLookWarnings(const std::vector<std::string>& warnings);
