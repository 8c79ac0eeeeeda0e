// Fuzz target: the packer's readers of a packed executable, `list`,
// `verify` and `extract`, on arbitrary files. A refusal (ProducerError) is a
// normal end; any other exception, a sanitizer report, or a file that
// `extract` writes anywhere but below its output directory is a fault.
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "producer/host/errors.h"
#include "producer/cli/read_back_commands.h"

namespace fs = std::filesystem;

static fs::path workDirectory;

// Extraction may be asked to write gigabytes from a few bytes of input: a
// limit on the size of every file keeps that bounded (the write then fails,
// which the packer must report like any failed write).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workDirectory = fs::temp_directory_path() / ("kestav-fuzz-read-back-" + std::to_string(getpid()));
  fs::remove_all(workDirectory);
  fs::create_directories(workDirectory);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {64u << 20, 64u << 20};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::atexit([] { fs::remove_all(workDirectory); });
  return 0;
}

template <typename Command>
static void runCommand(const char* name, Command command) {
  try {
    command();
  } catch (const ProducerError&) {
    // A refusal, with its message: the expected end for damaged input.
  } catch (const std::exception& error) {
    std::fprintf(stderr, "\n*** packer %s: unexpected exception: %s\n", name, error.what());
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fs::path input = workDirectory / "input.exe";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::ostringstream out, errors;
  runCommand("list", [&] { listPayload(input.string(), out); });
  runCommand("verify", [&] { verifyPayload(input.string(), false, out, errors); });
  // extract into box/out: afterwards box holds nothing but out, and out
  // nothing but plain files and directories.
  fs::path box = workDirectory / "box";
  fs::remove_all(box);
  fs::create_directories(box);
  runCommand("extract", [&] { extractPayload(input.string(), (box / "out").string(), out); });
  for (const fs::directory_entry& entry : fs::directory_iterator(box)) {
    if (entry.path().filename() != "out") {
      std::fprintf(stderr, "\n*** packer extract wrote outside its directory: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  if (fs::exists(box / "out")) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box / "out")) {
      if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory())) {
        std::fprintf(stderr, "\n*** packer extract made something other than a file: %s\n", entry.path().c_str());
        std::abort();
      }
    }
  }
  fs::remove_all(box);
  return 0;
}
