// The rule that a command never writes over what it reads: each output is
// held against every input by file identity (device and inode), and
// against the application folder by where it resolves, before any work.
#pragma once

#include <string>
#include <vector>

// What an output is, to tell an earlier output of the same kind (which may
// be replaced) from a file of the application.
enum class OutputKind { kExecutable, kPayloadResource, kDependencyFile };

struct GuardedOutput {
  std::string path;
  OutputKind kind = OutputKind::kExecutable;
  std::string option;  // the option that names it, for the message ("-o", "--depfile")
};

struct GuardedInput {
  std::string path;
  std::string role;  // "the stub", "the --icon file", ...
};

// Throws ProducerError (status 2, one line naming both paths) when an
// output is an existing directory, the same file as an input or as another
// output, or a file inside `folder` (any spelling, a symbolic link to one
// or a hard link of a walked file counts): only an output that does not yet
// exist there, or an earlier output of its kind, may be written inside
// `folder`. `folder` may be empty (no application folder).
void refuseOutputsOverInputs(const std::vector<GuardedOutput>& outputs, const std::string& folder,
                             const std::vector<GuardedInput>& inputs);

// Throws ProducerError when `output` (of kind kExecutable) is an existing
// packed executable inside `folder` whose program is not `mainEntryName`:
// a packed program of the application, not an earlier output of this pack.
void refuseOtherPackedProgram(const GuardedOutput& output, const std::string& folder,
                              const std::u16string& mainEntryName);

// Whether the existing file at `path` is an earlier output of `kind` for
// `output` (the executable that a dependency file names): a PE image with
// a payload resource, a payload resource, a dependency file for `output`.
bool isEarlierOutput(const std::string& path, OutputKind kind, const std::string& output);
