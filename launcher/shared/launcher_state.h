// The one process-wide record of the launcher: what the console handler's
// clean-up reads on its own thread (the target directory and its flags, the
// open entry file, the first entry's path, the deletion lock and the halt),
// and the fixed capacities of the paths shared between the rooms. What only
// one room uses lives in that room. Every capacity counts UTF-16 units and
// includes the terminator.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "format/payload_format.h"
#include "launcher/platform/handles.h"
#include "launcher/platform/locks.h"

enum : uint32_t {
  kPathCapacity = 4096,
  kFirstEntryPathCapacity = kPayloadMainPathMaxUnits + 1,
  kOwnModulePathCapacity = 4097,
};

// One NUL-terminated Windows path with backslash separators.
typedef wchar_t PathBuffer[kPathCapacity];

struct LauncherState {
  // The expanded path template; written once before the console handler is
  // registered, read by the handler's thread afterwards.
  PathBuffer targetDirectory;
  // Set once, from false to true, right before extraction starts. Read by the
  // console handler's thread.
  volatile bool deleteTargetDirectory;
  // Set once, from false to true, when this launch has made the target
  // directory itself; until then no clean-up deletes anything at its name.
  // The cached mode sets it back to false, under deletionLock, once that
  // directory has left the name (renamed to the cache directory, or
  // deleted). Read by the console handler's thread.
  volatile bool targetDirectoryCreated;
  // The file of the entry being written, null between entries: what a
  // failure's exit must close before it can delete the directory.
  PlatformHandle entryFile;
  wchar_t firstEntryPath[kFirstEntryPathCapacity];
  // Held around the deletion rounds of one clean-up, so that two clean-ups
  // never delete at the same time.
  PlatformLock deletionLock;
  // Set once, from false to true, by a console handler's thread before its
  // clean-up; read by the main thread (launcher/shared/launch_halt.h).
  bool launchHalted;
  // Held by the main thread around its steps on disk and the child's
  // start; taken and given back by the handler after it sets launchHalted.
  PlatformLock mainStepLock;
};

// Static storage: every field is zero at process start.
extern LauncherState launcherState;
