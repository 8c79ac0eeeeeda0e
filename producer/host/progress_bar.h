// A one-line progress bar on stderr while packing: bytes done of the total
// (the compressor's work, which the caller counts), percentage, rate and
// time so far. It draws only when stderr is a terminal and it is enabled;
// otherwise every call does nothing. A thread of its own redraws it at
// least four times a second, so that it moves while the compressor holds
// the caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class ProgressBar {
 public:
  ProgressBar(uint64_t totalBytes, bool enabled);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  // Sets the bytes done so far; redraws at most ten times a second.
  void update(uint64_t bytesDone);
  // Draws the final state and ends the line.
  void finish();
  bool active() const { return active_; }

 private:
  void stopTicker();
  void draw(bool force);  // with mutex_ held
  uint64_t total_, done_ = 0;
  bool active_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread ticker_;
};

// Whether stderr is a terminal.
bool standardErrorIsTerminal();
