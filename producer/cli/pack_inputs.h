// What pack and payload take from APP_DIR: the walk, with the files that
// --exclude names and the files this run writes left out; its warnings;
// the check of the main program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "producer/cli/output_guard.h"
#include "producer/payload/folder_walk.h"

struct PackInputOptions {
  std::string folder;
  std::string mainPath;                 // "" for the default choice
  std::vector<std::string> excludes;    // --exclude GLOB (payload/path_glob.h)
  std::vector<GuardedOutput> ownOutputs;  // the files this run writes, the executable first
};

// Walks the folder, writes every warning (escaped, one line each) to
// `warnings` and checks the main program. Left out with a warning: each own
// output (by identity, however its path was spelled) that is an earlier
// output of its kind, and its temporary files; refused: an own output that
// is the same file as any other walked file (a hard link); warned about:
// each --exclude that matched nothing; warned about and packed: other
// packed executables. Throws ProducerError.
FolderContents collectPackInputs(const PackInputOptions& options, std::ostream& warnings);
