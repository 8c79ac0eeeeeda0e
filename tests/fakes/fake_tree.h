// The file system behind tests/fakes/tree_deletion_fake.cpp: entries under
// full paths, opened, listed, renamed and deleted through handles as the
// system does it, Wine's Unix symbolic links included.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>

struct FakeEntry {
  // 0x10 a directory, 0x1 read-only, 0x400 a Windows link (a handle opens
  // the link itself; never followed); a plain file is 0x20.
  uint32_t attributes = 0x20;
  // Not empty: a Unix symbolic link under Wine, to this full path. Every
  // handle opened at its name reaches that destination, and a listing shows
  // it as a plain file (to a file) or a directory link (0x410).
  std::wstring unixLinkTo;
  // Opens for deletion refused with ERROR_SHARING_VIOLATION before one
  // succeeds: a file another process holds open that long.
  uint32_t busyOpens = 0;
};

// Full paths ("C:\Temp\x", without the "\\?\" prefix, which the fake takes
// off what it is given and puts before every final path it gives) to their
// entries, letter case as given. A directory holds the paths one component
// below it.
extern std::map<std::wstring, FakeEntry> fakeTree;

// Empties the tree, forgets open handles and the observer.
void fakeTreeReset();
// Adds an entry, and every directory above it that is missing.
void fakeTreeAdd(const std::wstring& path, const FakeEntry& entry = FakeEntry());
void fakeTreeAddDirectory(const std::wstring& path);
// The directory `target` with one file in it that stays in use for the
// first attempts-1 deletions, so that the directory is gone after exactly
// `attempts` walks (0: no directory at all; a large number: never).
void fakeTreeTargetGoneAfter(const std::wstring& target, uint32_t attempts);
// The paths at and below `path`, in order.
std::vector<std::wstring> fakeTreeBelow(const std::wstring& path);

// Called after every call of the fake, outside its lock, with the call's
// name and the path it was given (for a handle, the path it reached): a
// test changes fakeTree from here to race the walk.
extern std::function<void(const std::string& call, const std::wstring& path)> fakeTreeObserver;
