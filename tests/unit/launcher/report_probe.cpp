// report_probe.exe: raises one of the launcher's failure reports, linked from
// the launcher's own code, so that a test can read its exact bytes and the
// exit status from the outside.
//   report_probe.exe fatal MESSAGE
//   report_probe.exe expansion TEMPLATE
//   report_probe.exe system MESSAGE CODE      (CODE decimal or 0x hex)
//   report_probe.exe messages                 (every fixed message, one per line)
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "launcher/shared/failure_report.h"
#include "launcher/shared/messages.h"

static char narrowArgument[4096];

// The arguments are ASCII in these tests; anything else is cut at the first
// unit that does not fit a byte.
static const char* toNarrow(const wchar_t* text) {
  size_t i = 0;
  for (; text[i] != 0 && text[i] < 256 && i + 1 < sizeof narrowArgument; ++i) {
    narrowArgument[i] = static_cast<char>(text[i]);
  }
  narrowArgument[i] = 0;
  return narrowArgument;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && wcscmp(argv[1], L"fatal") == 0) fatalError(toNarrow(argv[2]));
  if (argc == 3 && wcscmp(argv[1], L"expansion") == 0) fatalExpansionError(argv[2]);
  if (argc == 4 && wcscmp(argv[1], L"system") == 0) {
    printSystemError(toNarrow(argv[2]), static_cast<uint32_t>(wcstoul(argv[3], nullptr, 0)));
    exit(2);
  }
  if (argc == 2 && wcscmp(argv[1], L"messages") == 0) {
    const char* messages[] = {kMessageRegisterHandlerFailed, kMessageHeaderNotFound,
                              kMessageAllocationFailed,      kMessageDecodeFailed,
                              kMessageUnpackFailed,          kMessageLaunchFailed};
    for (const char* message : messages) puts(message);
    return 0;
  }
  return 124;
}
