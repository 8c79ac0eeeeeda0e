// Host text on Linux and the other POSIX hosts: the bytes as they are.
#include "producer/host/host_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace fs = std::filesystem;

fs::path hostPath(const std::string& text) { return fs::path(text); }

std::string hostText(const fs::path& path) { return path.string(); }

int openHostFile(const std::string& path, int flags, int mode) { return ::open(path.c_str(), flags, mode); }

int removeHostFile(const std::string& path) { return std::remove(path.c_str()); }

int renameHostFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str());
}

int touchHostFile(const std::string& path) { return ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }
