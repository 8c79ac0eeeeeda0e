// A one-line progress bar on stderr while packing: bytes done of the total
// (the compressor's work, which the caller counts), percentage and rate. It draws only when stderr is a terminal and it is
// enabled; otherwise every call does nothing.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
 public:
  ProgressBar(uint64_t totalBytes, bool enabled);
  ~ProgressBar();
  // Sets the bytes done so far; redraws at most ten times a second.
  void update(uint64_t bytesDone);
  // Draws the final state and ends the line.
  void finish();
  bool active() const { return active_; }

 private:
  void draw(bool force);
  uint64_t total_, done_ = 0;
  bool active_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

// Whether stderr is a terminal.
bool standardErrorIsTerminal();
