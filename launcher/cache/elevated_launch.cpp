#include "launcher/cache/elevated_launch.h"

#include "launcher/platform/token_elevation.h"

bool cachedFilesMayRun() {
  if (platformRunsUnderWine()) return true;
  bool elevated = true;
  if (platformTokenIsElevated(&elevated) != 0) return false;
  return !elevated;
}
