// Collects the files of an application folder as payload entries, in the
// order they are written: the main program first, then every other file
// sorted by entry name, with the large ones spread among the small ones
// (entry_order.h). Every name is checked (name_check.h) before
// anything is written, and every refusal names the offending path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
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
  // When set, the file whose bytes are packed under this entry's name
  // instead (a signed copy that the packer made in a private folder); `size`
  // is then its size.
  std::string packedCopy;
  // When set, the walked file already open (the main program, which pack
  // opens once for all that reads it); every reader takes it from here.
  std::shared_ptr<const FileSource> opened;
};

struct FolderContents {
  std::vector<FolderEntry> entries;  // the main program first
  std::vector<std::string> warnings; // e.g. empty directories, which are not carried
  std::vector<std::string> directories;  // every directory walked, the folder first (host paths)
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
// The same for one file, pinning the folder of `contents` for it.
int openWalkedFile(const FolderContents& contents, const FolderEntry& entry);

// The walked file of `entry` to read: FolderEntry::opened when set, else
// the file opened as openWalkedFile() opens it.
std::shared_ptr<const FileSource> walkedFile(const PinnedFolder& folder, const FolderEntry& entry);

// What a walk leaves out, and the main program.
struct FolderWalkOptions {
  std::string mainPath;  // as for walkApplicationFolder() below
  // Asked first about every file and directory found, with its path
  // relative to the folder ('/'-separated): true leaves it out silently (a
  // directory is then not walked). Empty: nothing is left out.
  std::function<bool(const std::string& relative)> excluded;
  // Asked about every regular file once its target is known: a reason
  // leaves it out with a warning "warning: PATH: REASON"; "" keeps it.
  std::function<std::string(const FolderEntry& file)> skipReason;
};

// The main path given by the user ('/' or '\' separators) as '/'-separated
// components without "." ones; throws ProducerError for ".." or an empty path.
std::string normalizeMainPath(const std::string& mainPath);

FolderContents walkApplicationFolder(const std::string& folder, const FolderWalkOptions& options);

// Walks `folder`. `mainPath` is the main program relative to the folder,
// with '/' or '\' separators; empty means the only ".exe" (any letter case)
// at the top of the folder. Symbolic links are followed when their target
// lies inside the folder and refused otherwise; special files, links that
// loop, names that Windows cannot hold and names that differ only in letter
// case are refused. Every file's resolved path must lie inside the folder.
// Throws ProducerError.
FolderContents walkApplicationFolder(const std::string& folder, const std::string& mainPath);
