// launcher/platform/pause.h: recorded, and a real pause of 1 ms per 100 ms asked, so
// that other threads get the chance to run in between.
#include <chrono>

#include "launcher/platform/pause.h"
#include "tests/fakes/fake_calls.h"

void platformPause(uint32_t milliseconds) {
  fakeCalls().record("platformPause", 0, milliseconds);
  std::this_thread::sleep_for(std::chrono::microseconds(milliseconds * 10));
}
