#include "launcher/launch_sequence.h"

#include "launcher/cached_launch.h"
#include "launcher/temporary_launch.h"
#include "launcher/cache/elevated_launch.h"
#include "launcher/cache/mode_record.h"
#include "launcher/child/console_control.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/messages.h"
#include "launcher/platform/console.h"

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
