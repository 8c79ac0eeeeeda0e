// What the producer's host tests share: scratch directories, file helpers,
// and running a command with its exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes `bytes` to `path`, creating the directories on the way.
void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// Runs `command` through the shell; returns its exit status (or -1), with
// everything it wrote to stdout and stderr in `output` when given.
int runShell(const std::string& command, std::string* output = nullptr);

// Quotes `text` for the shell.
std::string shellQuote(const std::string& text);

// Deterministic bytes that compress somewhat, like real files do.
std::vector<uint8_t> sampleBytes(size_t size, uint32_t seed);

// Paths given by the build.
std::string stubPath();           // the cross-built launcher stub
std::string systemPython();       // Debian's python3, which has pefile
std::string testSourceDirectory();  // tests/producer
std::string wineWindowsDirectory(); // Wine's x86_64-windows DLLs and programs
