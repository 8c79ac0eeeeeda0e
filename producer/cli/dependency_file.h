// The dependency file of --depfile: what a build system needs to know to
// pack again when an input changes, in the form that GNU Make and Ninja
// read (as compilers write with -MD -MP).
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Where a path stands in a rule: Make reads a '%' in a target as a pattern
// (so it is written "\%" there), but the same '%' in a prerequisite as
// itself; Ninja reads both as it reads a prerequisite.
enum class DependencyFileRole { Target, Prerequisite };

// One path as a dependency file spells it for both readers: a space, '#' or
// ':' after a backslash ("\ ", "\#", "\:", the backslashes just before them
// doubled), '$' as "$$", and, in a target, '%' as "\%". Throws
// ProducerError for a line break, a zero byte or a backslash at the end,
// which no reader can take. Sets `unreadable` to what one of the readers
// cannot take in any spelling (Make: ';', '='; Ninja: one of ^'&`|?*<>" or
// a control character; a backslash just before '#', which Make halves and
// Ninja keeps), or leaves it empty.
std::string dependencyFilePath(const std::string& path, DependencyFileRole role, std::string& unreadable);

// The whole file: one rule "OUTPUT: INPUT" per input, in order, so that an
// input that a reader cannot take costs only its own line; then, after an
// empty line, one rule "INPUT:" with nothing after it per input, so that an
// input that is gone makes the output stale instead of stopping Make ("No
// rule to make target"). Ninja needs no such rule; a build that hands the
// file to Ninja without its own `deps` may cut the file at the empty line.
// Every path that a reader cannot take adds a warning to
// `warnings`; an output that a reader cannot take throws ProducerError.
std::string dependencyFileText(const std::string& output, const std::vector<std::string>& inputs,
                               std::vector<std::string>& warnings);

struct FolderContents;

// Writes the dependency file `path` for `output`: the files of `contents`,
// then `otherInputs` (the stub, an icon), then the packer itself (a rebuilt
// packer may write other bytes), then the folder's directories (so that a
// file added or removed counts as a change). Warnings go to `warnings`.
// Throws ProducerError; the file appears complete or not at all.
void writeDependencyFile(const std::string& path, const std::string& output, const FolderContents& contents,
                         const std::vector<std::string>& otherInputs, std::ostream& warnings);
