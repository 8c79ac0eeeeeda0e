#include "launcher/launch_sequence.h"

#include "launcher/cached_launch.h"
#include "cache/mode_record.h"
#include "child/cleanup.h"
#include "child/console_control.h"
#include "child/run_child.h"
#include "shared/build_config.h"
#include "shared/failure_report.h"
#include "shared/launch_halt.h"
#include "shared/launcher_state.h"
#include "shared/messages.h"
#include "template/path_template.h"
#include "payload/entry_extraction.h"
#include "payload/payload_locate.h"
#include "payload/payload_reader.h"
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

  // Step 3: find the payload and check its signature. Nothing has been
  // written to disk before this point.
  PayloadRegion region = locateAttachedPayload();

  // Step 4: the output window and the decoder, over the region in place.
  openPayloadReader(region);

  // Step 5: from now on every clean-up deletes the target directory.
  launcherState.deleteTargetDirectory = kDeleteTargetDirectory;

  // Step 6: every entry written, the first one's path in firstEntryPath,
  // the frame decoded to its end. A console event's clean-up stops it: the
  // event's default handling then ends the process.
  if (!extractEntries()) launchHaltAwaitEnd();

  // Step 7: the decoder and its window are gone before the child starts.
  closePayloadReader();

  // Step 8: start the first entry with this process's command line and wait
  // for it, without a time limit.
  uint32_t status = runChild();

  // Step 9: the child has ended and its handle is closed: delete the target
  // directory, with the retries.
  cleanupExtraction();

  // Step 10: the start-up code ends the process with the child's status.
  return status;
}
