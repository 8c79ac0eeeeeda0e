// Console control events.
#pragma once

#include "launcher/platform/handles.h"

// SetConsoleCtrlHandler(handler, TRUE). Returns false when the system refused
// the registration. From then on the system calls the handler on a thread of
// its own for every console control event.
bool platformAddConsoleHandler(PlatformConsoleHandler handler);
