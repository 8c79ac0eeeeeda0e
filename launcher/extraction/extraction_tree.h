// The directories and files that the extraction makes below the target
// directory T. Every one is made by this launch, new, by its one name
// relative to the handle of a directory that this launch made and checked,
// and is checked in turn through its own handle before anything is written
// into it: not a link (no reparse point), and found by the system below T's
// own final path. So nothing is written through a link that someone puts in
// T meanwhile, into a directory that someone made there, or over a file
// that this launch did not make. The handles of the directories stay open
// until releaseExtractionTree.
//
// Safe to call from several threads at once (the writer threads of
// launcher/extraction/parallel_extraction.h); createTargetDirectory runs first, alone.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handles.h"

// What the extraction has made below the target directory, with the handles
// it holds (launcher/extraction/extraction_tree.cpp).
struct ExtractionTree;
// The directories and files made below the target directory, from its
// creation to the extraction's end; null before and after. Set and cleared
// by the main thread only: set before the first entry is queued for a writer
// thread (launcher/extraction/parallel_extraction.h), cleared once every
// writer has ended; writers read it in between, the tree's contents under
// its own lock. Static storage: null at process start.
extern ExtractionTree* extractionTree;

enum TreeOutcome : uint32_t {
  kTreeDone = 0,
  // A directory on the way exists and this launch did not make it, or its
  // handle is a link or lies outside T: reported as T's own failure is
  // ("Error, failed to create target directory '<its path>'.").
  kTreeDirectoryRefused,
  // The file, or a directory on its way, cannot be made; or something this
  // launch did not make stands under the file's name; or the file's handle
  // is a link or lies outside T: reported as the open failure ("Error,
  // failed to open '<path>' for writing.").
  kTreeOpenRefused,
  // The records of what this launch made cannot grow: "Error, couldn't
  // allocate memory.".
  kTreeOutOfMemory,
};

// Makes T, once per extraction (until releaseExtractionTree): its ancestors
// by the rule of every other directory above it (createParentDirectories
// of launcher/extraction/directory_creation.h), then T itself new and private to the
// user (platformCreatePrivateDirectoryIn) in its parent, opened by path.
// T's handle must then be no link, and its final path that of its parent
// with T's name below it (so that no link put under T's name between the
// creation and the open leads it elsewhere); that final path is what every
// later check holds the extraction to. When anything already stands under
// T's name, or T cannot be made or fails the check, the process ends with
// "Error, failed to create target directory '<T>'." on standard error and
// status 2, before anything is written; an allocation that fails ends it
// through fatalError("Error, couldn't allocate memory."). Once T is made,
// targetDirectoryCreated is set.
void createTargetDirectory();

// createTargetDirectory, but when T cannot be made at all (its parent
// cannot be opened, or the system refuses the new directory, as a file or
// a full disk there does) false, reporting nothing, with nothing made under
// its name. A T that is made and then fails the check still ends the
// process as above. True once T is made (also when it was already).
bool makeTargetDirectory();

// The directory that holds entry `name` (relative to T, components
// separated by '\'), with every directory on its way: those this launch
// made before are found in its records (in any ASCII letter case), the
// others made new. A name that already stands there is taken only when it
// is a directory that this launch made (told by its file number, so that
// another spelling of the same name is found too); a new directory's
// handle is checked. kTreeDone with the held handle in `*directory` (T's
// own for a name without a separator), else the outcome (kTreeOpenRefused
// for a name with an empty component, which no directory can hold) and, for
// kTreeDirectoryRefused, the length of the name's part that names the
// refused directory in `*refusedLength`.
TreeOutcome holdEntryDirectory(const wchar_t* name, PlatformHandle* directory, uint32_t* refusedLength);

// Whether the directory that holds entry `name` is one this launch holds
// already (holdEntryDirectory's records, nothing looked up on disk), with
// its handle in `*directory` then.
bool findEntryDirectory(const wchar_t* name, PlatformHandle* directory);

// The file of entry `name` in `directory` (from holdEntryDirectory), open
// for writing and empty: created new, or, where a file of that name stands
// already, reopened only when it is one that this launch made (its file
// number recorded when it was made) and has passed the check again, then
// emptied. kTreeDone with the handle in `*file`, else the outcome; nothing
// has been written to anything then.
TreeOutcome openEntryFile(PlatformHandle directory, const wchar_t* name, PlatformHandle* file);

// The handle this launch holds on the directory at `relative` (below T,
// components separated by '\', in any ASCII letter case; "" for T itself),
// as holdEntryDirectory made or found it; null when there is no tree or no
// such directory among its records. The handle stays the tree's.
PlatformHandle heldTreeDirectory(const wchar_t* relative);

// Closes every directory handle and forgets the records. Nothing when
// there is no tree.
void releaseExtractionTree();
