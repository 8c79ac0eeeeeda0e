// kestav-onefile: the command line over the packer. The host's entry point
// (host/program_entry.cpp) calls runProgram() with the arguments as host text.
#include "producer/cli/command_line.h"
#include "producer/host/program_entry.h"

int runProgram(int argc, char** argv) { return runCommandLine(argc, argv); }
