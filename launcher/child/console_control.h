// The console control handler: what an interrupt, a break, the closing of the
// console, a log-off or a shutdown does to a launch.
#pragma once

#include <stdint.h>

// Registered by the launch sequence before the payload is located and never
// removed. Runs on a thread that the system provides. For event types 0, 1,
// 2, 5 and 6 it raises the launch's halt, which waits for the main thread's
// step under way, and then runs cleanupExtraction to its end on that
// thread; any other type changes nothing. Never claims an event: returns
// false (0) always, so the system's default handling ends the process after
// it.
int consoleControlHandler(uint32_t eventType);
