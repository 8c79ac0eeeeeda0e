// echo_exit.exe OUT ERR CODE: writes OUT and a line break to standard output,
// ERR and a line break to standard error (both in text mode), and ends with
// CODE (decimal or 0x hex, all 32 bits). The harness's own tests use it.
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 4) return 124;
  printf("%s\n", argv[1]);
  fprintf(stderr, "%s\n", argv[2]);
  fflush(stdout);
  return static_cast<int>(strtoul(argv[3], nullptr, 0));
}
