// The packer's entry point on Windows: it takes its arguments as UTF-16 and
// hands them on as UTF-8, the text that every path of the packer is kept in
// there.
#include "producer/host/program_entry.h"

#include <string>
#include <vector>

#include "producer/host/host_path.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(utf8FromWide(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return runProgram(argc, pointers.data());
}
