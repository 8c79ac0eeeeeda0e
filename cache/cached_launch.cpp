#include "cache/cached_launch.h"

#include "cache/cache_paths.h"
#include "cache/completion_record.h"
#include "cache/install.h"
#include "cache/sweep.h"
#include "child/cleanup.h"
#include "child/console_control.h"
#include "child/run_child.h"
#include "launcher/failure_report.h"
#include "launcher/launch_halt.h"
#include "launcher/launcher_state.h"
#include "launcher/messages.h"
#include "launcher/template/path_template.h"
#include "platform/console.h"

uint32_t runCachedLaunch() {
  // The cache directory T and this launch's sibling of it, both complete
  // before any handler can read them.
  if (!expandPathTemplate(launcherState.cacheDirectory, launcherState.cacheTemplate, kPathCapacity)) {
    fatalExpansionError(launcherState.cacheTemplate);
  }
  launchOwnSibling(launcherState.targetDirectory, L"partial");

  if (!platformAddConsoleHandler(consoleControlHandler)) fatalError(kMessageRegisterHandlerFailed);

  // A complete T is run at once: no decoder, no window, nothing written.
  bool installed = false;
  if (!cacheDirectoryIsComplete(launcherState.cacheDirectory)) installed = extractAndInstall();

  uint32_t status = runChild();
  // Deletes the sibling only when the child had to run from it; T stays.
  cleanupExtraction();
  if (installed) sweepStaleSiblings();
  // A console event's clean-up that began meanwhile ends the process.
  if (launchHaltRequested()) launchHaltAwaitEnd();
  return status;
}
