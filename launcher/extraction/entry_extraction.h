// Writing the entries of the attached payload as files below the target
// directory.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "format/payload_format.h"
#include "launcher/shared/launcher_state.h"

// Work on the fresh tree, inside the extraction's step while its
// directories are still held (extractEntries).
typedef void (*ExtractedTreeStep)();

enum : uint32_t {
  kEntryNameCapacity = kPayloadNameMaxUnits + 1,
  kWriteBufferSize = kPayloadWriteChunkBytes,  // bytes
};

// What the main thread keeps of the entry it is decoding: its name, its full
// path and the buffer its bytes pass through. Static storage: zero at
// process start.
struct EntryWriting {
  wchar_t entryName[kEntryNameCapacity];
  PathBuffer targetPath;
  unsigned char writeBuffer[kWriteBufferSize];
};
extern EntryWriting entryWriting;

// Reads entry after entry through readExact until the end marker and writes
// each one to launcherState.targetDirectory + "\" + its name, with the
// directories it needs, in chunks of at most kWriteBufferSize bytes through
// entryWriting.writeBuffer. The first entry's full path becomes
// launcherState.firstEntryPath (left empty when the stream holds no entry).
// After the end marker the rest of its frame is decoded (finishPayloadFrame),
// so that a damaged or cut-off frame is refused before the child starts.
// Needs: targetDirectory expanded, the reader open, firstEntryPath empty.
//
// While an entry's file is open, launcherState.entryFile holds it, so that a
// failure's exit can close it. The directories below the target directory
// are made and held open through launcher/extraction/extraction_tree.h until it
// returns. When every entry is written, `whileTreeHeld` (when given) runs
// inside the same step, the directories still held, before they are
// released: what reads the fresh tree then can read it through them
// (heldTreeDirectory).
//
// Returns true when every entry is written and every file closed. Returns
// false once the halt of a console event is raised (launcher/shared/launch_halt.h):
// the file being written is closed with what it has, and nothing more is
// created; the caller must then leave the end to the event.
//
// Every failure ends the process, leaving what was written on disk:
// - a name longer than kEntryNameCapacity - 1 units, a name that
//   entryNameIsUnsafe refuses (launcher/extraction/entry_names.h: a ".." component, a
//   ':', a reserved device name such as NUL or COM1.log), and data that
//   cannot be decoded: fatalError("Error, couldn't decode attached data."),
//   before anything of that entry is created; the same after the end marker
//   for a frame that does not decode to its end;
// - a full path that does not fit kPathCapacity units, or a first entry's
//   path that does not fit kFirstEntryPathCapacity units: abort(), before
//   anything of that entry is created;
// - the target directory that cannot be made, or anything already under its
//   name: "Error, failed to create target directory '<path>'." on standard
//   error, exit(2) (launcher/extraction/extraction_tree.h);
// - a directory below it that exists and this launch did not make, or whose
//   handle is a link or lies outside it: the same report with that
//   directory's path, before anything of that entry is written;
// - a file that cannot be made (or a directory on its way), something this
//   launch did not make under its name, or a handle that is a link or lies
//   outside the target directory: "Error, failed to open '<path>' for
//   writing." on standard error, exit(2), before a byte of it is written;
// - a failed write: fatalSystemError("Error, couldn't unpack file to
//   target path.", code), status 2.
bool extractEntries(ExtractedTreeStep whileTreeHeld = nullptr);

// The first part of one entry, as extractEntries reads it: its name into
// entryName (refused as above), targetPath, the first entry's path into
// firstEntryPath, and its size into `size`. False, with nothing else read,
// at the end marker; the rest of the frame is then still to be decoded.
bool readEntryHeader(uint64_t* size);

// The reports of a file that cannot be opened ("Error, failed to open
// '<path>' for writing." on standard error) and of a failed write
// (fatalSystemError with "Error, couldn't unpack file to target path." and
// `error`); both end the process with status 2.
[[noreturn]] void reportOpenFailure(const wchar_t* path);
[[noreturn]] void reportWriteFailure(uint32_t error);

// "Error, failed to create target directory '<path>'." on standard error,
// status 2: a directory below the target directory that is not this
// launch's own.
[[noreturn]] void reportDirectoryRefused(const wchar_t* path);

// `path` = the target directory, a backslash and the first `length` units
// of `name`: the directory that holdEntryDirectory refused.
void refusedDirectoryPath(PathBuffer path, const wchar_t* name, uint32_t length);
