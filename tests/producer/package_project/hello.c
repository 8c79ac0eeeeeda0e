/* hello.exe: prints its message and the note packed beside it. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

const char* message(void);

int main(void) {
  char path[MAX_PATH + 32], note[256] = "";
  DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
  char* slash = strrchr(path, '\\');
  if (length > 0 && slash) {
    strcpy(slash + 1, "data\\note.txt");
    FILE* file = fopen(path, "r");
    if (file) {
      if (!fgets(note, sizeof note, file)) note[0] = 0;
      fclose(file);
    }
  }
  printf("message: %s\nnote: %s", message(), note);
  return 0;
}
