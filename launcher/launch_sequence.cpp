#include "launcher/launch_sequence.h"

#include "child/console_control.h"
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

  // Decoding, extraction, the child and the clean-up are not built yet: a
  // launcher whose payload passed the signature check stops here.
  return 0;
}
