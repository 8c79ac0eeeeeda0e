#include "launcher/child/console_control.h"

#include "launcher/child/cleanup.h"
#include "launcher/shared/launch_halt.h"

// CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT and
// CTRL_SHUTDOWN_EVENT.
static bool startsCleanup(uint32_t eventType) {
  return eventType <= 2 || eventType == 5 || eventType == 6;
}

int consoleControlHandler(uint32_t eventType) {
  if (startsCleanup(eventType)) {
    // First the main thread's work stops: its file closed, nothing more
    // created, no child started (launcher/shared/launch_halt.h).
    launchHaltRaise();
    cleanupExtraction();
  }
  // Never claimed: the next handler, in the end the system's default one,
  // ends the process.
  return 0;
}
