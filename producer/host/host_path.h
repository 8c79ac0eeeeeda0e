#pragma once
// File names as the host's file functions take them. The packer keeps every
// path as the host's own text: raw bytes on Linux, UTF-8 on Windows. On
// Windows the narrow runtime functions (open, remove, rename) and
// std::filesystem's conversions from std::string would read that text in the
// ANSI code page, so these helpers go through the wide functions there.
#include <filesystem>
#include <string>

std::filesystem::path hostPath(const std::string& text);
std::string hostText(const std::filesystem::path& path);

// The runtime's open, remove and rename over host text; results and errno
// as the runtime gives them.
int openHostFile(const std::string& path, int flags, int mode = 0);
int removeHostFile(const std::string& path);
int renameHostFile(const std::string& from, const std::string& to);
// Whether `inner` is `outer` or lies below it, component by component (both
// as std::filesystem::canonical gives them).
bool isPathWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);
// Sets the modification time of `path` to now (utimensat, _wutime).
int touchHostFile(const std::string& path);

#ifdef _WIN32
// UTF-8 of a UTF-16 string (a command-line argument); a lone surrogate
// becomes U+FFFD.
std::string utf8FromWide(const wchar_t* text);
#endif
