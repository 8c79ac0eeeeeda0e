/*
 * Gives tests scratch directories, file contents, shell commands and repeatable data to work on. A
 * ScratchDirectory owns its directory for as long as the object lives, and paths built from it can
 * go to writeFile and readFile. Text placed in a runShell command needs shellQuote to stay one
 * argument. The functions at the end return macros that the build must define.
 */
#include "tests/producer/test_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (fs::temp_directory_path() / "kestav-producer-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) std::abort();
  path_ = name.data();
}

ScratchDirectory::~ScratchDirectory() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code error;
  fs::remove_all(path_, error);
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int runShell(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  int status = pclose(pipe);
  if (output) *output = text;
  // A shell ended by a signal has no exit status and gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::vector<uint8_t> sampleBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps, so equal seeds give equal bytes.
    state = state * 1103515245u + 12345u;
    // A small alphabet with runs: compressible, but not trivially.
    bytes[i] = static_cast<uint8_t>("kestav onefile\n\0\1\2"[(state >> 16) % 18] + ((i / 4096) & 3));
  }
  return bytes;
}

std::string stubPath() { return KESTAV_TEST_STUB; }
std::string systemPython() { return KESTAV_TEST_PYTHON; }
std::string testSourceDirectory() { return KESTAV_TEST_SOURCE_DIR; }
std::string wineWindowsDirectory() { return KESTAV_TEST_WINE_WINDOWS_DIR; }
