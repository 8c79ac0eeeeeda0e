#include "launcher/temporary_launch.h"

#include "launcher/child/cleanup.h"
#include "launcher/child/run_child.h"
#include "launcher/shared/build_config.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/template/path_template.h"
#include "launcher/extraction/launch_extraction.h"

void expandTemporaryTarget() {
  // A failure quotes the template itself, not the partial output.
  if (!expandPathTemplate(launcherState.targetDirectory, pathTemplate, kPathCapacity)) {
    fatalExpansionError(pathTemplate);
  }
}

uint32_t runTemporaryLaunch() {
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
