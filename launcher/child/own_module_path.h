// The full path of this executable, as the child's environment and the
// cached mode's records name it.
#pragma once

#include <wchar.h>

#include "launcher/shared/launcher_state.h"

// Set by setChildEnvironment (launcher/child/run_child.h) on the main thread,
// before anything reads it. Static storage: empty at process start.
extern wchar_t ownModulePath[kOwnModulePathCapacity];
