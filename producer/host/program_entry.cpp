#include "producer/host/program_entry.h"

#include <csignal>
#include <string>
#include <vector>

#include "producer/host/host_path.h"

#ifdef _WIN32
// The Windows build takes its arguments as UTF-16 and hands them on as UTF-8,
// the text that every path of the packer is kept in there.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(utf8FromWide(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return runProgram(argc, pointers.data());
}
#else
int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A file-size limit makes writes fail with EFBIG, reported like a full
  // disk, instead of killing the process with the temporary file left over.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return runProgram(argc, argv);
}
#endif
