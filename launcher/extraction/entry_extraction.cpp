#include "launcher/extraction/entry_extraction.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher/shared/bounded_text.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/shared/splash.h"
#include "launcher/extraction/entry_names.h"
#include "launcher/extraction/extraction_tree.h"
#include "format/payload_format.h"
#include "launcher/extraction/payload_reader.h"
#include "launcher/platform/files.h"

EntryWriting entryWriting;

// Reads one name into entryName, a 2-byte little-endian unit at a time, up to
// and including its zero unit. A name longer than the buffer is refused as
// damaged data rather than ended abnormally: no producer writes one (the
// payload format limits names to kEntryNameCapacity - 1 units), so it is the
// payload that is at fault, and the user is told so in the decoding message.
static void readEntryName() {
  wchar_t* name = entryWriting.entryName;
  for (uint32_t length = 0;; ++length) {
    if (length == kEntryNameCapacity) fatalError(kMessageDecodeFailed);
    unsigned char bytes[2];
    readExact(bytes, sizeof bytes);
    name[length] = static_cast<wchar_t>(bytes[0] | (bytes[1] << 8));
    if (name[length] == L'\0') return;
  }
}

// targetPath = target directory, one backslash, the name.
static void buildTargetPath() {
  wchar_t* path = entryWriting.targetPath;
  path[0] = L'\0';
  appendBoundedText(path, kPathCapacity, launcherState.targetDirectory);
  appendBoundedText(path, kPathCapacity, L"\\");
  appendBoundedText(path, kPathCapacity, entryWriting.entryName);
}

// The first entry is the program to start. Its path must fit the smaller
// buffer of firstEntryPath; one that does not ends the process like every
// other text that overflows its buffer, before its file exists.
static void rememberFirstEntryPath() {
  if (launcherState.firstEntryPath[0] != L'\0') return;
  appendBoundedText(launcherState.firstEntryPath, kFirstEntryPathCapacity, entryWriting.targetPath);
}

static uint64_t readEntrySize() {
  unsigned char bytes[8];
  readExact(bytes, sizeof bytes);
  uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | bytes[i];
  return size;
}

bool readEntryHeader(uint64_t* size) {
  readEntryName();
  if (entryWriting.entryName[0] == L'\0') return false;
  if (entryNameIsUnsafe(entryWriting.entryName)) fatalError(kMessageDecodeFailed);
  buildTargetPath();
  rememberFirstEntryPath();
  *size = readEntrySize();
  return true;
}

void reportOpenFailure(const wchar_t* path) { fatalPathFailure(kMessageOpenFailedFormat, path); }

void reportWriteFailure(uint32_t error) { fatalSystemError(kMessageUnpackFailed, error); }

void reportDirectoryRefused(const wchar_t* path) { fatalPathFailure(kMessageTargetDirectoryFailedFormat, path); }

void refusedDirectoryPath(PathBuffer path, const wchar_t* name, uint32_t length) {
  path[0] = L'\0';
  appendBoundedText(path, kPathCapacity, launcherState.targetDirectory);
  appendBoundedText(path, kPathCapacity, L"\\");
  size_t start = wcslen(path);
  memcpy(path + start, name, length * sizeof(wchar_t));
  path[start + length] = L'\0';
}

// The entry's file, new (or this launch's own, emptied), in directories
// of this launch's own, every one checked through its handle; the
// directories first, and T itself with the first entry.
static PlatformHandle openEntryFileInTree() {
  createTargetDirectory();
  PlatformHandle directory = nullptr;
  PlatformHandle file = nullptr;
  uint32_t refusedLength = 0;
  TreeOutcome outcome = holdEntryDirectory(entryWriting.entryName, &directory, &refusedLength);
  if (outcome == kTreeDone) outcome = openEntryFile(directory, entryWriting.entryName, &file);
  if (outcome == kTreeOutOfMemory) fatalError(kMessageAllocationFailed);
  if (outcome == kTreeOpenRefused) reportOpenFailure(entryWriting.targetPath);
  if (outcome == kTreeDirectoryRefused) {
    PathBuffer path;
    refusedDirectoryPath(path, entryWriting.entryName, refusedLength);
    reportDirectoryRefused(path);
  }
  return file;
}

// Copies the entry's data into the open file. False, with chunks left
// unwritten, once the halt of a console event is raised.
static bool copyEntryData(PlatformHandle file, uint64_t size) {
  while (size != 0) {
    if (launchHaltRequested()) return false;
    uint32_t chunk = size < kWriteBufferSize ? static_cast<uint32_t>(size) : kWriteBufferSize;
    readExact(entryWriting.writeBuffer, chunk);
    uint32_t error = platformWriteFile(file, entryWriting.writeBuffer, chunk);
    if (error != 0) reportWriteFailure(error);
    splashCountInstalled(chunk);
    size -= chunk;
  }
  return true;
}

// Every entry up to the end marker, then the rest of its frame. False as
// soon as the halt is raised: between two entries, or between two chunks of
// one, whose file is closed first.
static bool extractUntilTheEndMarker() {
  for (;;) {
    if (launchHaltRequested()) return false;
    uint64_t size = 0;
    if (!readEntryHeader(&size)) {
      finishPayloadFrame();
      return true;
    }
    if (launchHaltRequested()) return false;
    PlatformHandle file = openEntryFileInTree();
    launcherState.entryFile = file;
    bool complete = copyEntryData(file, size);
    launcherState.entryFile = nullptr;
    platformCloseHandle(file);
    if (!complete) return false;
  }
}

// The whole extraction is one step of the main thread (launcher/shared/launch_halt.h):
// a console event's clean-up waits for it to close its file and end.
bool extractEntries(ExtractedTreeStep whileTreeHeld) {
  if (!launchHaltBeginStep()) return false;
  bool complete = extractUntilTheEndMarker();
  if (complete && whileTreeHeld != nullptr) whileTreeHeld();
  releaseExtractionTree();
  launchHaltEndStep();
  return complete;
}
