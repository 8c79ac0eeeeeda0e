#include "launcher/launch_sequence.h"

#include "launcher/cached_launch.h"
#include "launcher/temporary_launch.h"
#include "cache/elevated_launch.h"
#include "cache/mode_record.h"
#include "child/console_control.h"
#include "shared/failure_report.h"
#include "shared/messages.h"
#include "platform/console.h"

uint32_t runLaunchSequence() {
  // An executable packed with --cache carries a mode record: it runs from
  // its cache directory instead, unless it runs elevated (then the cache
  // directory's files, which unelevated programs can change, stay unused).
  if (readCacheModeRecord() && cachedFilesMayRun()) return runCachedLaunch();

  // Step 1: the target directory, complete before any handler can read it.
  expandTemporaryTarget();

  // Step 2: from here on the system may call the handler on a thread of its
  // own; it is never removed.
  if (!platformAddConsoleHandler(consoleControlHandler)) fatalError(kMessageRegisterHandlerFailed);

  // Steps 3 to 10.
  return runTemporaryLaunch();
}
