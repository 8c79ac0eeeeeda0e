// Collects the files of an application folder as payload entries, in the
// order they are written: the main program first, then every other file
// sorted by entry name. Every name is checked (name_check.h) before
// anything is written, and every refusal names the offending path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "producer/host/pinned_folder.h"

struct FolderEntry {
  std::string hostPath;      // the path the user knows (a link's path when it is one)
  std::string relativePath;  // below the folder, '/'-separated, as the host names it
  std::u16string name;       // the entry name: UTF-16, backslash-separated
  uint64_t size = 0;
  // The file that is read: its path below the folder's canonical path, with
  // every link inside the folder resolved, and its identity when walked.
  std::vector<std::string> target;
  FileIdentity identity;
};

struct FolderContents {
  std::vector<FolderEntry> entries;  // the main program first
  std::vector<std::string> warnings; // e.g. empty directories, which are not carried
  uint64_t totalBytes = 0;
  std::string folder;                // as given
  std::string canonicalFolder;       // the folder's path with no links in it
  FileIdentity folderIdentity;
};

// Opens the file of `entry` as the walk saw it, through `folder` pinned
// from contents.canonicalFolder and contents.folderIdentity: no link is
// followed on the way, and a file that is not the one walked is refused
// with its path (ProducerError).
int openWalkedFile(const PinnedFolder& folder, const FolderEntry& entry);

// Walks `folder`. `mainPath` is the main program relative to the folder,
// with '/' or '\' separators; empty means the only ".exe" (any letter case)
// at the top of the folder. Symbolic links are followed when their target
// lies inside the folder and refused otherwise; special files, links that
// loop, names that Windows cannot hold and names that differ only in letter
// case are refused. Every file's resolved path must lie inside the folder.
// Throws ProducerError.
FolderContents walkApplicationFolder(const std::string& folder, const std::string& mainPath);
