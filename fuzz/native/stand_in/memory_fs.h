// An in-memory stand-in for the Windows file system behind the launcher's
// platform adapters (files, directories), with the path rules of Win32 that
// decide where a path lands: '\' and '/' both separate, empty components
// collapse, "." and ".." are evaluated, a final component loses its trailing
// dots and spaces, letter case is not significant (A-Z folded), reserved
// device names (CON, NUL, COM1, ...) name devices, and a ':' after the drive
// names a stream.
//
// Below the target directory, names are made one component at a time in a
// directory handle (launcher/platform/confined_files.h), as the system's own calls
// take them. It is also the oracle: every directory creation by path must
// land on one of the target directory's ancestors, the target directory be
// made in its parent, and every directory or file below it in a directory
// handle that is itself the target directory or below it. Anything
// else is reported on standard error and ends the process through abort(),
// which libFuzzer records as a crash with the input that caused it.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace memfs {

struct FileState {
  uint64_t size = 0;
  uint64_t hash = 0;  // fnv1a over the content
};

// One open of a file for writing, in call order.
struct OpenRecord {
  std::u16string path;  // as the launcher passed it
  bool succeeded = false;
  bool closed = false;
  bool writeFailed = false;
  std::vector<uint32_t> writeLengths;  // every successful WriteFile, in order
  FileState written;                   // what this open wrote
};

// Starts afresh: the drive, the ancestors of `targetDirectory` (an absolute
// "X:\..." path without a trailing backslash), which exist, and nothing else;
// the target directory itself does not exist yet. Writes fail with
// ERROR_DISK_FULL once the files together would exceed `diskCapacity` bytes.
void reset(const std::u16string& targetDirectory, uint64_t diskCapacity);

const std::vector<OpenRecord>& opens();
uint32_t directoryCreations();
uint32_t openHandles();
// True when a write failed for lack of space.
bool diskFull();

// The file at `path` (resolved like the launcher's paths), if there is one.
bool lookupFile(const std::u16string& path, FileState* state);
// Every file, by resolved key.
const std::map<std::u16string, FileState>& files();
// Whether a failed open of `path` (below the target directory) has a cause
// in the file system itself, one that no directory creation could have
// removed: a file in place of a parent, a directory at the path, or a
// component that the system refuses to make in a directory handle (empty,
// ".", "..", a '/', a ':' or a character no name may hold).
bool openFailureIsExplained(const std::u16string& path);
// The key under which `path` is stored: below the target directory, the
// target's key and the rest folded as it is (names are made one component
// at a time in a directory handle, so nothing is trimmed or evaluated);
// elsewhere resolved by Win32's rules, folded, '\\'-joined.
std::u16string keyOf(const std::u16string& path);
// Whether two paths are the same text, letter case (A-Z) aside.
bool sameEntryPath(const std::u16string& a, const std::u16string& b);

// Whether one path component is a reserved device name (see memory_fs.cpp).
bool isDeviceName(const std::u16string& component);

uint64_t fnv1a(uint64_t hash, const void* bytes, size_t length);
constexpr uint64_t kFnvStart = 14695981039346656037ull;

}  // namespace memfs
