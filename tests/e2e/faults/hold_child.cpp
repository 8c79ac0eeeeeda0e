// hold_child.exe GO_FILE CODE: the program that the concurrent launches
// start. It waits until GO_FILE exists (at most 120 s), so that every
// launcher's target directory is on disk at the same time, and then ends
// with CODE (decimal).
#include <stdlib.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 124;
  for (int waited = 0; GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; waited += 20) {
    if (waited > 120000) return 125;
    Sleep(20);
  }
  return static_cast<int>(wcstoul(argv[2], nullptr, 10));
}
