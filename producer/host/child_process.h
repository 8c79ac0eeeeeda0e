// Running another program and waiting for it: a signer started by its
// argument vector (no shell between), or a user's command line through the
// host's shell. The signing steps of pack and attach are the only callers.
#pragma once

#include <string>
#include <vector>

// On POSIX, a SIGINT, SIGTERM or SIGHUP that reaches the packer while a
// child runs ends the child (SIGTERM) and, once it is gone, throws
// ProducerError with status 128 + the signal, so that what the packer made
// is removed as the error unwinds.
struct ChildOutcome {
  bool succeeded = false;  // ran and exited with status 0
  std::string ending;      // "exit status 3", "ended by signal 9", or why it could not start
  std::string output;      // what it wrote (runCapturedProgram only; at most 64 KiB kept)
};

// The full path of `program` found in the directories of PATH, or "".
std::string findProgramOnPath(const std::string& program);

// Runs `arguments` (arguments[0] a path), standard input empty, standard
// output and error captured into ChildOutcome::output. Waits for it.
ChildOutcome runCapturedProgram(const std::vector<std::string>& arguments);

// Runs `commandLine` through the host's shell (/bin/sh -c; cmd /c on
// Windows) with the packer's standard input and error; its standard output
// goes to the packer's standard error, so that the packer's own output
// stays as it is. Waits for it.
ChildOutcome runShellCommand(const std::string& commandLine);

// `path` as one word of a command line for that shell: in single quotes,
// each ' written '\'' (POSIX); in double quotes (cmd), where a path holding
// '"', '%' or '!' is refused (ProducerError), as cmd would read them.
std::string quoteForShell(const std::string& path);
