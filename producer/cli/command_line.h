// The command line of kestav-onefile: parses the arguments, runs one
// command and returns the exit status (0, 1 or 2), printing one message on
// stderr for a failure.
#pragma once

int runCommandLine(int argc, char** argv);
