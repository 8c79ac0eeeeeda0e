#include "launcher/shared/failure_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/platform/message_box.h"
#include "launcher/platform/system_messages.h"

// The report just written, formatted once more and shown in a box, when
// nobody can read the standard streams (launcher/platform/message_box.h): a GUI
// launcher double-clicked in Explorer would otherwise end without a word.
// The streams have received their bytes already, and the process ends as it
// would have once the box is closed.
static void showWhereUnseen(const char* format, ...) {
  if (!platformReportIsUnseen()) return;
  // Whatever the streams hold goes out before the box waits for a click.
  fflush(stdout);
  fflush(stderr);
  // Static: 8 KiB is more than the path of the open-failure report with
  // its text; the runtime's formatter leaves a cut text unterminated.
  static char text[8192];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  text[sizeof text - 1] = '\0';
  platformShowReportBox(text);
}

void setFailureSettle(FailureSettleFunction settle) { launcherState.failureSettle = settle; }

void settleBeforeFailure() {
  FailureSettleFunction settle = launcherState.failureSettle;
  launcherState.failureSettle = nullptr;
  if (settle != nullptr) settle();
}

void fatalError(const char* message) {
  settleBeforeFailure();
  puts(message);
  showWhereUnseen("%s\n", message);
  exit(2);
}

void fatalExpansionError(const wchar_t* pathTemplateText) {
  fprintf(stderr, kMessageExpansionFailedFormat, pathTemplateText);
  showWhereUnseen(kMessageExpansionFailedFormat, pathTemplateText);
  abort();
}

void printSystemError(const char* message, uint32_t code) {
  // msvcrt's %s writes "(null)" for a null text, and %ld reads a 32-bit long:
  // a code of 2^31 or more comes out negative.
  long signedCode = static_cast<long>(static_cast<int32_t>(code));
  const char* text = platformSystemMessageText(code);
  fprintf(stderr, kSystemErrorFormat, message, signedCode, text);
  showWhereUnseen(kSystemErrorFormat, message, signedCode, text);
}

void printPathFailure(const char* format, const wchar_t* path) {
  fprintf(stderr, format, path);
  showWhereUnseen(format, path);
}
