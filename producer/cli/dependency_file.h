// The dependency file of --depfile: what a build system needs to know to
// pack again when an input changes, in the form that Make, Ninja and CMake
// read (as compilers write with -MD).
#pragma once

#include <ostream>
#include <string>
#include <vector>

// One path as a dependency file spells it: a space or '#' after a
// backslash ("\ ", "\#", backslashes just before them doubled), '$' as "$$",
// ':' as "\:". Throws ProducerError for a line break or a zero byte, which no
// reader can take. Sets `unreadable` to a character that one of the readers
// cannot take in any spelling (Make: ';', '='; Ninja: one of ^'&`|?*<>" or
// a control character), or leaves it empty.
std::string dependencyFilePath(const std::string& path, std::string& unreadable);

// The whole file: one rule "OUTPUT: INPUT" per input, in order, so that an
// input that a reader cannot take costs only its own line. Every path that
// a reader cannot take adds a warning to `warnings`.
std::string dependencyFileText(const std::string& output, const std::vector<std::string>& inputs,
                               std::vector<std::string>& warnings);

struct FolderContents;

// Writes the dependency file `path` for `output`: the files of `contents`,
// then `otherInputs` (the stub), then the folder's directories (so that a
// file added or removed counts as a change). Warnings go to `warnings`.
// Throws ProducerError; the file appears complete or not at all.
void writeDependencyFile(const std::string& path, const std::string& output, const FolderContents& contents,
                         const std::vector<std::string>& otherInputs, std::ostream& warnings);
