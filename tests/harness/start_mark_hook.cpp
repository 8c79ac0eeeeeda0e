// The marks of the test-only launcher (launcher/child/start_marks.h): at each one it
// sets a named event that the test watches, then waits a moment, so that
// the test can end it right there.
#include <windows.h>

#include "launcher/child/start_marks.h"
#include "tests/harness/start_marks.h"

void startMark(StartMark mark) {
  // Created set; the handle stays open, so the event lives as long as the
  // launcher does.
  CreateEventW(nullptr, TRUE, TRUE, startMarkEventName(GetCurrentProcessId(), mark).c_str());
  Sleep(kStartMarkPauseMs);
}
