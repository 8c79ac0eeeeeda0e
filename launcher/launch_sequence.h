// The launch sequence: the launcher's only driver.
#pragma once

#include <stdint.h>

// Runs one launch from start to end on the calling (main) thread and returns
// the exit status. Every failure ends the process where it is found.
uint32_t runLaunchSequence();
