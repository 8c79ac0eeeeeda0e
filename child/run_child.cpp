#include "child/run_child.h"

#include <stdlib.h>

#include "child/child_handle.h"
#include "launcher/failure_report.h"
#include "launcher/launcher_state.h"
#include "launcher/messages.h"
#include "platform/process_control.h"
#include "platform/process_start.h"

uint32_t runChild() {
  setChildEnvironment();
  launchChild();
  return waitForChild();
}

void launchChild() {
  PlatformChildStreams streams;
  streams.input = platformStandardHandle(kPlatformStandardInput);
  streams.output = platformStandardHandle(kPlatformStandardOutput);
  streams.error = platformStandardHandle(kPlatformStandardError);
  PlatformHandle process = nullptr;
  PlatformHandle thread = nullptr;
  uint32_t error = 0;
  if (!platformStartProcess(launcherState.firstEntryPath, platformCommandLine(), streams,
                            &process, &thread, &error)) {
    printSystemError(kMessageLaunchFailed, error);
    exit(2);
  }
  platformCloseProcessHandle(thread);
  childHandleStore(process);
}

uint32_t waitForChild() {
  // Only the main thread writes childProcess, so it reads the field directly;
  // it stays a user of the handle until childHandleRetire.
  PlatformHandle process = launcherState.childProcess;
  uint32_t status = 0;
  platformWaitForProcess(process, kPlatformWaitForever);
  if (!platformProcessExitCode(process, &status)) status = 1;
  childHandleRetire(process);
  return status;
}
