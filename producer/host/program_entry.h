// The packer's entry point for the host it is built for
// (program_entry_posix.cpp, program_entry_windows.cpp): it takes the
// arguments as the host gives them and calls runProgram() with them as the
// host text that every path of the packer is kept in (UTF-8 on
// Windows, raw bytes on Linux).
#pragma once

// The program proper, defined by main.cpp; returns the exit status.
int runProgram(int argc, char** argv);
