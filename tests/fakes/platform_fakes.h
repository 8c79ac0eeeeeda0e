// What the fake platform concerns report, set by each test. A test binary
// links the fakes of the concerns it controls (tests/fakes/<concern>_fake.cpp)
// and the real kestav_platform for the rest.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "launcher/platform/handles.h"

// temp_path_fake: GetTempPathW's directory, written only when it fits.
extern std::wstring fakeTempPath;
// process_identity_fake, system_time_fake.
extern uint32_t fakeProcessId;
extern uint64_t fakeSystemTime;
// shell_folders_fake: the two folders; a folder set to failing makes
// SHGetFolderPathW fail for it.
extern std::wstring fakeProfileFolder;
extern std::wstring fakeLocalAppDataFolder;
extern bool fakeProfileFolderFails;
extern bool fakeLocalAppDataFolderFails;
// program_arguments_fake: __wargv[0].
extern std::wstring fakeProgramName;

// directories_fake: a file system of directories only, names compared
// without regard to letter case. A path in
// fakeExistingDirectories fails with ERROR_ALREADY_EXISTS; one whose parent
// (up to its last backslash) exists, or is a drive "X:", is made and added;
// anything else fails with ERROR_PATH_NOT_FOUND (3). Every call is recorded.
extern std::set<std::wstring> fakeExistingDirectories;
extern std::vector<std::wstring> fakeCreateDirectoryCalls;

// private_directory_fake: makes the directory as confined_files_fake's
// platformCreateDirectoryIn does (ERROR_ALREADY_EXISTS for a name that
// exists), recorded here and not among fakeCreateDirectoryCalls;
// fakePrivateDirectoryError, when not 0, fails every call with that code.
extern std::vector<std::wstring> fakeCreatePrivateDirectoryCalls;
extern uint32_t fakePrivateDirectoryError;

// files_fake: files kept in memory, in one handle space with the
// directories of confined_files_fake. Each creation adds an empty entry for
// its path to fakeFiles; writes append to it. fakeWriteError, when not 0,
// makes every write fail with that code; a path in fakeOpenFailures fails to
// be created. Creations and reopenings are recorded in order in
// fakeOpenedPaths.
extern std::vector<std::pair<std::wstring, std::string>> fakeFiles;
extern std::vector<std::wstring> fakeOpenedPaths;
extern std::set<std::wstring> fakeOpenFailures;
extern uint32_t fakeWriteError;
extern std::vector<uint32_t> fakeWriteLengths;
// Called, when set, on the calling thread after each successful open, each
// successful write, each emptying and each close of a file, with "open",
// "write", "empty" or "close" and the file's path.
extern std::function<void(const char* call, const std::wstring& path)> fakeFileObserver;
// Every handle given out: what it is open on, and whether it still is.
struct FakeHandle {
  std::wstring path;
  bool directory;
  bool open;
};
extern std::vector<FakeHandle> fakeHandles;
PlatformHandle fakeNewHandle(const std::wstring& path, bool directory);
// The handle's record; a handle that is not open ends the test binary.
FakeHandle& fakeHandleOf(PlatformHandle handle);
// The place of the file `path` in fakeFiles (letter case aside), or SIZE_MAX.
size_t fakeFileIndex(const std::wstring& path);
void fakeObserve(const char* call, const std::wstring& path);

// confined_files_fake: directories and files made by name in a directory
// handle, among the directory fake's directories (fakeExistingDirectories)
// and the files fake's files (fakeFiles), a taken name failing with
// ERROR_ALREADY_EXISTS. Each new object gets the next file number; an object
// that a test put there gets one when first asked, unless the test set it
// in fakeFileNumbers (upper-case full paths), as for a hard link to another
// file. fakeBeforeCreate, when set, runs before each creation with its path:
// a test's stand-in for a racer.
extern std::map<std::wstring, uint64_t> fakeFileNumbers;
extern uint64_t fakeNextFileNumber;
extern std::function<void(const std::wstring& path)> fakeBeforeCreate;
uint64_t fakeFileNumberOf(const std::wstring& path);

// handle_identity_fake: a handle's attributes (a directory or a plain
// file, with the reparse point bit for the paths in fakeReparsePoints) and
// its final path ("\\?\" and the path it was opened on, or the one that
// fakeFinalPaths gives for that path), letter case aside.
extern std::set<std::wstring> fakeReparsePoints;
extern std::map<std::wstring, std::wstring> fakeFinalPaths;

// Both fakes: a directory or file path that begins with fakePoisonPrefix
// (when not empty) ends the process at once with status 77, so that a death
// test that expects another status shows that something of that path was
// created first.
// (Defined with directories_fake.)
extern std::wstring fakePoisonPrefix;

// text_copies_fake: _wcsdup, or null while fakeDuplicateTextFails is set.
extern bool fakeDuplicateTextFails;

// private_directory_fake also answers platformIsOwnedByUser: true but for the
// paths in fakeNotOwnedByUser.
extern std::set<std::wstring> fakeNotOwnedByUser;

// token_elevation_fake: what the token query answers. fakeTokenError, when
// not 0, fails the query with that code; otherwise the token is elevated
// as fakeTokenElevated says. fakeRunsUnderWine answers platformRunsUnderWine.
// The defaults are those of an elevated launch on Windows, the answer
// that the test-only launcher built with this fake gets.
extern bool fakeTokenElevated;
extern uint32_t fakeTokenError;
extern bool fakeRunsUnderWine;

// cache_files_fake: an in-memory tree of files and directories under full
// paths ("C:\a\b", case-sensitive), with what a listing reports of each.
// platformListDirectory lists the direct children of a directory of the
// tree (false, last error ERROR_PATH_NOT_FOUND, for anything else, and for a
// link), each path resolved first as the system would ("\..\" climbs) and
// recorded resolved in fakeCacheListings; platformListedAttributes gives an item's attributes; a record is
// opened, read and written through it; renames move a whole subtree and never
// replace.
struct FakeCacheItem {
  uint32_t attributes = 0;  // 0x10 directory, 0x400 reparse point; 0 a plain file
  uint64_t size = 0;        // what the listing reports of a file
  uint64_t lastWrite = 0;
  std::string bytes;        // a file's content, for the records
  // Whether the listing gives it a change time after its last-write time
  // (as for a file whose times were set, or a link to a copy of a file).
  bool changedSinceWrite = false;
  // Where platformEntryFinalPath finds it (without the "\\?\" prefix):
  // empty for the item's own path; another one for a link that the listing
  // shows as a plain file, as Wine shows a Unix symbolic link.
  std::wstring finalPath;
};
extern std::map<std::wstring, FakeCacheItem> fakeCacheTree;
extern std::vector<std::wstring> fakeCacheListings;
// The last-write time that the next written file gets (then incremented).
extern uint64_t fakeCacheNextWriteTime;
// Adds a directory, or a file with `bytes` (its size is theirs).
void fakeCacheAddDirectory(const std::wstring& path);
void fakeCacheAddFile(const std::wstring& path, const std::string& bytes, uint64_t lastWrite);

// worker_threads_fake: no thread is started; the work runs once, inline,
// when platformJoinWorkers is called. fakeWorkerThreadsAsked is the thread
// count of the last platformStartWorkers.
extern uint32_t fakeWorkerThreadsAsked;

// resources_fake: the executable's resources, by (type, id).
extern std::map<std::pair<uint16_t, uint16_t>, std::string> fakeResources;

// memory_pages_fake: every platformReleasePages call, in order; the observer,
// when set, runs on the calling thread right after each is recorded.
struct FakeReleasedPages {
  uintptr_t begin;
  uint64_t size;
};
extern std::vector<FakeReleasedPages> fakeReleasedPages;
extern std::function<void(const FakeReleasedPages& pages)> fakeReleaseObserver;
