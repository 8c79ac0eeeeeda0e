// How a fuzz input ends when the launcher code ends "the process": the
// stand-ins of exit() and abort() jump back to runGuarded, which reports how
// the run ended. Everything the code wrote to standard output and standard
// error is kept for the harness to check.
#pragma once

#include <string>

enum class RunEnding { Returned, Exited, Aborted };

struct RunRecord {
  RunEnding ending = RunEnding::Returned;
  int exitStatus = 0;
  std::string standardOutput;
  std::string standardError;
};

// Runs `body` with exit() and abort() armed to come back here. The launcher
// code holds no destructors or locks, so jumping out of it leaves nothing
// half-done that the harness does not reset itself.
RunRecord runGuarded(void (*body)());

// The UTF-16 text as UTF-8 (unpaired surrogates as U+FFFD), for messages.
std::string utf8FromUnits(const char16_t* units);
