#include <csignal>

#include "producer/cli.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A file-size limit makes writes fail with EFBIG, reported like a full
  // disk, instead of killing the process with the temporary file left over.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return runCommandLine(argc, argv);
}
