// A message box that is always shown, as to a launcher started by a
// double-click, and writes its text instead of waiting for a click:
// "box ", the text's bytes in hexadecimal and a line break, on standard
// error, after whatever the report wrote there.
#include "launcher/platform/message_box.h"

#include <stdio.h>

bool platformReportIsUnseen() { return true; }

void platformShowReportBox(const char* text) {
  fputs("box ", stderr);
  for (const char* byte = text; *byte != '\0'; ++byte) fprintf(stderr, "%02x", static_cast<unsigned char>(*byte));
  fputs("\n", stderr);
  fflush(stderr);
}
