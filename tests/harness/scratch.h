// Files and directories for tests: a private scratch directory per test,
// and whole-file reads, writes and tree listings.
#pragma once

#include <string>
#include <vector>

// A new, empty directory below the test process's temporary directory, named
// after `label`, the process id and a counter.
std::wstring makeScratchDirectory(const std::wstring& label);

// Every file and directory below `root`, as paths relative to it
// (backslash-separated, directories with a trailing backslash), sorted.
// Empty when `root` does not exist.
std::vector<std::wstring> listTree(const std::wstring& root);

bool pathExists(const std::wstring& path);
bool isDirectory(const std::wstring& path);
std::string readFileBytes(const std::wstring& path);
bool writeFileBytes(const std::wstring& path, const std::string& bytes);
// Deletes a tree with plain DeleteFileW/RemoveDirectoryW calls (read-only
// attributes cleared first). True when nothing is left.
bool removeTree(const std::wstring& root);

// UTF-8 to UTF-16 and back, for messages and names in tests.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
