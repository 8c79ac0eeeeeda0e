#include "launcher/launch_sequence.h"

#include "child/cleanup.h"
#include "child/console_control.h"
#include "child/run_child.h"
#include "launcher/failure_report.h"
#include "launcher/messages.h"
#include "payload/payload_locate.h"
#include "platform/console.h"

uint32_t runLaunchSequence() {
  // Step 2: from here on the system may call the handler on a thread of its
  // own; it is never removed.
  if (!platformAddConsoleHandler(consoleControlHandler)) fatalError(kMessageRegisterHandlerFailed);

  // Step 3: find the payload and check its signature. Nothing has been
  // written to disk before this point.
  PayloadRegion region = locateAttachedPayload();
  (void)region;

  // Step 8: start the first entry with this process's command line and wait
  // for it, without a time limit.
  uint32_t status = runChild();

  // Step 9: the child has ended and its handle is closed: delete the target
  // directory, with the retries.
  cleanupExtraction();

  // Step 10: the start-up code ends the process with the child's status.
  return status;
}
