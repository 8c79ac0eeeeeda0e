// report_probe.exe: raises one of the launcher's failure reports, linked from
// the launcher's own code, so that a test can read its exact bytes and the
// exit status from the outside.
//   report_probe.exe fatal MESSAGE
//   report_probe.exe expansion TEMPLATE
//   report_probe.exe system MESSAGE CODE      (CODE decimal or 0x hex)
//   report_probe.exe open PATH                (the open-failure report)
//   report_probe.exe settled REPORT ...       (REPORT as above, with a settle
//                                              function set that writes
//                                              "settled" and a line break on
//                                              standard error)
//   report_probe.exe messages                 (every fixed message, one per line)
// report_box_probe.exe is the same program with a message box that is always
// shown and writes its text, as "box <hex bytes>", on standard error.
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

static void writeSettled() {
  fputs("settled\n", stderr);
  fflush(stderr);
}

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && wcscmp(argv[1], L"settled") == 0) {
    setFailureSettle(writeSettled);
    --argc;
    ++argv;
  }
  if (argc == 3 && wcscmp(argv[1], L"fatal") == 0) fatalError(toNarrow(argv[2]));
  if (argc == 3 && wcscmp(argv[1], L"expansion") == 0) fatalExpansionError(argv[2]);
  if (argc == 4 && wcscmp(argv[1], L"system") == 0) {
    fatalSystemError(toNarrow(argv[2]), static_cast<uint32_t>(wcstoul(argv[3], nullptr, 0)));
  }
  if (argc == 3 && wcscmp(argv[1], L"open") == 0) fatalPathFailure(kMessageOpenFailedFormat, argv[2]);
  if (argc == 2 && wcscmp(argv[1], L"messages") == 0) {
    const char* messages[] = {kMessageRegisterHandlerFailed, kMessageHeaderNotFound,
                              kMessageAllocationFailed,      kMessageDecodeFailed,
                              kMessageUnpackFailed,          kMessageLaunchFailed};
    for (const char* message : messages) puts(message);
    return 0;
  }
  return 124;
}
