// The texts of --help, for the tool and for each command.
#pragma once

// The help of `command` ("" for the tool itself); nullptr for an unknown one.
const char* helpText(const char* command);
