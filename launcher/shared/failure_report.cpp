#include "launcher/shared/failure_report.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

// What a failure report of the main thread waits for first; null when
// nothing runs beside it. Static storage: null at process start.
static FailureSettleFunction failureSettle;

void setFailureSettle(FailureSettleFunction settle) { failureSettle = settle; }

void settleBeforeFailure() {
  FailureSettleFunction settle = failureSettle;
  failureSettle = nullptr;
  if (settle != nullptr) settle();
}

// A line that the box adds below a report, for a person who cannot act on
// the report alone; null for a report that needs none. The streams get the
// report only: scripts read its fixed text.
static const char* boxAdvice(const char* message) {
  if (strcmp(message, kMessageDecodeFailed) == 0) return kBoxAdviceDecodeFailed;
  return nullptr;
}

void fatalError(const char* message) {
  settleBeforeFailure();
  puts(message);
  const char* advice = boxAdvice(message);
  if (advice == nullptr) showWhereUnseen("%s\n", message);
  else showWhereUnseen("%s\n\n%s\n", message, advice);
  exit(2);
}

// msvcrt's %s writes "(null)" for a null text, and %ld reads a 32-bit long:
// a code of 2^31 or more comes out negative.
void fatalSystemError(const char* message, uint32_t code) {
  settleBeforeFailure();
  long signedCode = static_cast<long>(static_cast<int32_t>(code));
  const char* text = platformSystemMessageText(code);
  fprintf(stderr, kSystemErrorFormat, message, signedCode, text);
  showWhereUnseen(kSystemErrorFormat, message, signedCode, text);
  exit(2);
}

void fatalPathFailure(const char* format, const wchar_t* path) {
  settleBeforeFailure();
  fprintf(stderr, format, path);
  showWhereUnseen(format, path);
  exit(2);
}

void fatalExpansionError(const wchar_t* pathTemplateText) {
  settleBeforeFailure();
  fprintf(stderr, kMessageExpansionFailedFormat, pathTemplateText);
  showWhereUnseen(kMessageExpansionFailedFormat, pathTemplateText);
  abort();
}

void endAbnormally() { abort(); }
