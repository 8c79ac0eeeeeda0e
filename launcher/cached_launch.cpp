#include "launcher/cached_launch.h"

#include "launcher/temporary_launch.h"
#include "launcher/cache/cache_paths.h"
#include "launcher/cache/completion_record.h"
#include "launcher/cache/install.h"
#include "launcher/cache/install_turn.h"
#include "launcher/cache/mode_record.h"
#include "launcher/cache/sweep.h"
#include "launcher/child/console_control.h"
#include "launcher/child/run_child.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/template/path_template.h"
#include "launcher/platform/console.h"

// What earlier launches left is swept while the child runs, so that it
// never delays the child's start.
static uint32_t sweepAndAwaitChild() {
  sweepStaleSiblings();
  return awaitChild();
}

// The warm path. T's listings and the child's creation, suspended, run at
// the same time, since each mostly waits on the system; the child runs only
// once T has passed its check, and is ended before it has run an
// instruction when T fails it. False when T cannot be run from.
static bool runFromCompleteCache(uint32_t* status) {
  CacheCheck* check = cacheCheckBegin(cacheMode.cacheDirectory);
  if (check == nullptr) return false;
  setFirstEntryPath(cacheMode.cacheDirectory, cacheCheckMainName(check));
  SuspendedChild child;
  bool starting = beginChildStart(child);
  bool complete = cacheCheckFinish(check);
  if (!starting) launchHaltAwaitEnd();
  if (!complete) {
    abandonChildStart(child);
    if (launchHaltRequested()) launchHaltAwaitEnd();
    // The extraction records the first entry's path afresh only into an
    // empty field.
    launcherState.firstEntryPath[0] = L'\0';
    return false;
  }
  completeChildStart(child);
  *status = sweepAndAwaitChild();
  return true;
}

// The temporary mode, once the cached launch has found that it cannot use
// its cache root: nothing of the cache has been made, no handler deletes
// anything yet (no directory made), and the console handler stays the one
// registered.
static uint32_t runTemporaryFallback() {
  expandTemporaryTarget();
  return runTemporaryLaunch();
}

// The cold path, in this launch's turn to install T: when another launch
// has installed T meanwhile (while this one waited, or between its first
// check and its turn), the child runs from that T and nothing is written;
// otherwise this launch extracts into its
// own sibling and installs it, and gives the turn back once T is there.
// False, with the turn given back, when the cache root cannot hold the
// sibling.
static bool installInTurn(uint32_t* status) {
  awaitInstallTurn();
  if (cacheDirectoryIsComplete(cacheMode.cacheDirectory)) {
    giveBackInstallTurn();
  } else {
    if (!createInstallSibling()) {
      giveBackInstallTurn();
      return false;
    }
    extractAndInstall();
    giveBackInstallTurn();
  }
  if (!launchChild()) launchHaltAwaitEnd();
  *status = sweepAndAwaitChild();
  return true;
}

uint32_t runCachedLaunch() {
  // The cache directory T and this launch's sibling of it, both complete
  // before any handler can read them.
  if (!expandPathTemplate(cacheMode.cacheDirectory, cacheMode.cacheTemplate, kPathCapacity)) {
    fatalExpansionError(cacheMode.cacheTemplate);
  }
  launchOwnSibling(launcherState.targetDirectory, kSiblingPartial);
  // The child's environment, and ownModulePath with it: the completion
  // record and the sweep tell this application by that path.
  setChildEnvironment();

  if (!platformAddConsoleHandler(consoleControlHandler)) fatalError(kMessageRegisterHandlerFailed);

  // A complete T is run at once: no decoder, no window, nothing written.
  uint32_t status = 0;
  // A cache root that cannot hold this launch's sibling (a file, read-only,
  // access denied, full) leaves the temporary mode, which works without
  // it, silently: the launch ends as it would have from the cache.
  if (!runFromCompleteCache(&status) && !installInTurn(&status)) return runTemporaryFallback();
  // Deletes the sibling only when the child had to run from it; T stays.
  deleteLaunchSibling();
  // A console event's clean-up that began meanwhile ends the process.
  if (launchHaltRequested()) launchHaltAwaitEnd();
  return status;
}
