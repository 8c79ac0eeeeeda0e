#include "launcher/extraction/launch_extraction.h"

#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/splash.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/parallel_extraction.h"
#include "launcher/extraction/payload_locate.h"
#include "launcher/extraction/payload_reader.h"

// `writers` 0: the entries written on the main thread alone.
void extractAttachedPayload(bool deleteAfterwards, uint32_t writers, ExtractedTreeStep whileTreeHeld) {
  // Step 3: find the payload and check its signature. Nothing has been
  // written to disk before this point.
  PayloadRegion region = locateAttachedPayload();

  // An executable packed with --splash shows its window beside the
  // extraction when the child is slow to start; a warm start of the cached
  // mode never comes here.
  beginSplash();

  // Step 4: the output window and the decoder, over the region in place.
  openPayloadReader(region);

  // Step 5: from now on every clean-up deletes the target directory.
  launcherState.deleteTargetDirectory = deleteAfterwards;

  // Step 6: every entry written, the first one's path in firstEntryPath,
  // the frame decoded to its end. A console event's clean-up stops it: the
  // event's default handling then ends the process.
  bool complete = writers == 0 ? extractEntries(whileTreeHeld) : extractEntriesWithWriters(writers, whileTreeHeld);
  if (!complete) launchHaltAwaitEnd();

  // Step 7: the decoder and its window are gone before the child starts.
  closePayloadReader();
}

