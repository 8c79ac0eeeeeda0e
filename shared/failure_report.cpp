#include "shared/failure_report.h"

#include <stdio.h>
#include <stdlib.h>

#include "shared/launcher_state.h"
#include "shared/messages.h"
#include "platform/system_messages.h"

void setFailureSettle(FailureSettleFunction settle) { launcherState.failureSettle = settle; }

void settleBeforeFailure() {
  FailureSettleFunction settle = launcherState.failureSettle;
  launcherState.failureSettle = nullptr;
  if (settle != nullptr) settle();
}

void fatalError(const char* message) {
  settleBeforeFailure();
  puts(message);
  exit(2);
}

void fatalExpansionError(const wchar_t* pathTemplateText) {
  fprintf(stderr, kMessageExpansionFailedFormat, pathTemplateText);
  abort();
}

void printSystemError(const char* message, uint32_t code) {
  // msvcrt's %s writes "(null)" for a null text, and %ld reads a 32-bit long:
  // a code of 2^31 or more comes out negative.
  fprintf(stderr, kSystemErrorFormat, message, static_cast<long>(static_cast<int32_t>(code)),
          platformSystemMessageText(code));
}
