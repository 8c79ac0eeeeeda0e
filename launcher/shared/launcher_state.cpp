#include "launcher/shared/launcher_state.h"

LauncherState launcherState;
