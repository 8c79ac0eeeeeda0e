// What pack and payload take from APP_DIR: the walk, with the files that
// --exclude names and the files this run writes left out; its warnings;
// the main program, opened once and read once for all that look at it.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "producer/cli/output_guard.h"
#include "producer/payload/folder_walk.h"
#include "producer/pe/application_look.h"
#include "producer/pe/import_names.h"

struct PackInputOptions {
  std::string folder;
  std::string mainPath;                 // "" for the default choice
  std::vector<std::string> excludes;    // --exclude GLOB (payload/path_glob.h)
  std::vector<GuardedOutput> ownOutputs;  // the files this run writes, the executable first
};

// The main program as the walk found it: its file, open (the first
// entry's FolderEntry::opened, so that the payload and signing read the
// same), its headers, its look and the DLLs it imports.
struct MainProgram {
  std::shared_ptr<const FileSource> file;
  PeImage image;
  MainProgramLook look;
  ImportedDlls imports;
};

struct PackInputs {
  FolderContents contents;  // the main program first
  MainProgram main;
};

// Walks the folder, writes every warning (escaped, one line each) to
// `warnings`, opens the main program and checks it. Left out with a warning: each own
// output (by identity, however its path was spelled) that is an earlier
// output of its kind, and its temporary files; refused: an own output that
// is the same file as any other walked file (a hard link); warned about:
// each --exclude that matched nothing; warned about and packed: other
// packed executables. Throws ProducerError.
PackInputs collectPackInputs(const PackInputOptions& options, std::ostream& warnings);
