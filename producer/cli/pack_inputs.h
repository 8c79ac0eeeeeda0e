// What pack and payload take from APP_DIR: the walk, with the files that
// --exclude names and the files this run writes left out; its warnings;
// the check of the main program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "producer/payload/folder_walk.h"

struct PackInputOptions {
  std::string folder;
  std::string mainPath;                 // "" for the default choice
  std::vector<std::string> excludes;    // --exclude GLOB (payload/path_glob.h)
  std::vector<std::string> ownOutputs;  // the files this run writes
};

// Walks the folder, writes every warning (escaped, one line each) to
// `warnings` and checks the main program. Left out with a warning: each own
// output (by identity, however its path was spelled) and its temporary
// files; warned about and packed: other packed executables. Throws
// ProducerError.
FolderContents collectPackInputs(const PackInputOptions& options, std::ostream& warnings);
