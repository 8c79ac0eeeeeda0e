#include "shared/launcher_state.h"

LauncherState launcherState;
