// The marks that a test-only build of the launcher sets around its child's
// creation (launcher/child/start_marks.h), and what a test sees after it ended the
// launcher at one: which of the launcher's children are still there.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// How long the test-only launcher stays at each mark after it has set it:
// a test that ends it within this time ends it at the mark, one that waits
// longer ends it during the step after the mark.
constexpr uint32_t kStartMarkPauseMs = 150;

// The name of the event that the launcher with process id `launcher` sets
// (and keeps) when it reaches `mark`.
std::wstring startMarkEventName(uint32_t launcher, int mark);

// Whether that launcher has reached `mark`.
bool startMarkReached(uint32_t launcher, int mark);

// The processes whose parent is `parent` (Toolhelp's parent process id,
// which Wine and Windows keep after the parent has ended) that are still
// running `waitMs` after the call, or at the first moment there is none.
// Every survivor found is ended (TerminateProcess, code 0xDEAD), so that a
// failing test leaves nothing behind.
std::vector<uint32_t> endSurvivingChildren(uint32_t parent, uint32_t waitMs);
