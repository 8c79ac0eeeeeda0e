#include "launcher/launch_sequence.h"

#include "launcher/cached_launch.h"
#include "cache/mode_record.h"
#include "child/cleanup.h"
#include "child/console_control.h"
#include "child/run_child.h"
#include "shared/build_config.h"
#include "shared/failure_report.h"
#include "shared/launcher_state.h"
#include "shared/messages.h"
#include "template/path_template.h"
#include "payload/payload_extraction.h"
#include "platform/console.h"

uint32_t runLaunchSequence() {
  // An executable packed with --cache carries a mode record: it runs from
  // its cache directory instead.
  if (readCacheModeRecord()) return runCachedLaunch();

  // Step 1: the target directory, complete before any handler can read it.
  // A failure quotes the template itself, not the partial output.
  if (!expandPathTemplate(launcherState.targetDirectory, pathTemplate, kPathCapacity)) {
    fatalExpansionError(pathTemplate);
  }

  // Step 2: from here on the system may call the handler on a thread of its
  // own; it is never removed.
  if (!platformAddConsoleHandler(consoleControlHandler)) fatalError(kMessageRegisterHandlerFailed);

  // Steps 3 to 7: find the payload, decode every entry below the target
  // directory (from the first one on, every clean-up deletes it), and
  // release the decoder and its window before the child starts, all on
  // this one thread (no writer threads).
  extractAttachedPayload(kDeleteTargetDirectory, 0);

  // Step 8: start the first entry with this process's command line and wait
  // for it, without a time limit.
  uint32_t status = runChild();

  // Step 9: the child has ended and its handle is closed: delete the target
  // directory, with the retries.
  cleanupExtraction();

  // Step 10: the start-up code ends the process with the child's status.
  return status;
}
