// The packer's entry point on Linux and the other POSIX hosts: the
// arguments are host text as they come.
#include "producer/host/program_entry.h"

#include <csignal>

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A file-size limit makes writes fail with EFBIG, reported like a full
  // disk, instead of killing the process with the temporary file left over.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return runProgram(argc, argv);
}
