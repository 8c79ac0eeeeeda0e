// What child_process.cpp shares with its two systems' bodies
// (child_process_posix.cpp, child_process_windows.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The most of a child's output that is kept for a message.
constexpr size_t kKeptChildOutput = 64 * 1024;

// The separator between PATH's entries: ':' on POSIX, ';' on Windows.
char pathListSeparator();

// The suffixes tried after a program's name, in order: none on POSIX;
// ".exe", ".cmd", ".bat" and none on Windows.
std::vector<std::string> programSuffixes();

// Whether `candidate` is a file that this user can run.
bool isRunnableFile(const std::string& candidate);
