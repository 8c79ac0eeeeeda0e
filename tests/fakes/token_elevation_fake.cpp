#include "launcher/platform/token_elevation.h"

#include "tests/fakes/platform_fakes.h"

bool fakeTokenElevated = true;
uint32_t fakeTokenError = 0;
bool fakeRunsUnderWine = false;

uint32_t platformTokenIsElevated(bool* elevated) {
  if (fakeTokenError != 0) return fakeTokenError;
  *elevated = fakeTokenElevated;
  return 0;
}

bool platformRunsUnderWine() { return fakeRunsUnderWine; }
