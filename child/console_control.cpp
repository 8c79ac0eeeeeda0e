#include "child/console_control.h"

int consoleControlHandler(uint32_t eventType) {
  // Nothing to clean up yet: the launch sequence stops before extraction.
  (void)eventType;
  return 0;
}
