#include "producer/host/progress_bar.h"

#include <unistd.h>  // isatty, which the Windows runtime has too

#include <cstdio>

bool standardErrorIsTerminal() { return isatty(2) != 0; }

ProgressBar::ProgressBar(uint64_t totalBytes, bool enabled)
    : total_(totalBytes), active_(enabled && standardErrorIsTerminal()),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {
  if (!active_) return;
  ticker_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
      if (std::chrono::steady_clock::now() - lastDraw_ >= std::chrono::milliseconds(250)) draw(true);
    }
  });
}

ProgressBar::~ProgressBar() {
  stopTicker();
  // Leaves the terminal on a fresh line when packing stopped half-way.
  if (active_ && !finished_) std::fputs("\n", stderr);
}

void ProgressBar::stopTicker() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  ticker_.join();
}

void ProgressBar::update(uint64_t bytesDone) {
  if (!active_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = bytesDone;
  draw(false);
}

void ProgressBar::finish() {
  if (!active_ || finished_) return;
  stopTicker();
  draw(true);
  std::fputs("\n", stderr);
  finished_ = true;
}

static void formatBytes(double bytes, char* out, size_t size) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  std::snprintf(out, size, unit ? "%.1f %s" : "%.0f %s", bytes, units[unit]);
}

void ProgressBar::draw(bool force) {
  auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  double seconds = std::chrono::duration<double>(now - start_).count();
  double fraction = total_ ? static_cast<double>(done_) / static_cast<double>(total_) : 1.0;
  const int width = 30;
  int filled = static_cast<int>(fraction * width);
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
  bar[width] = 0;
  char done[32], total[32], rate[32];
  formatBytes(static_cast<double>(done_), done, sizeof done);
  formatBytes(static_cast<double>(total_), total, sizeof total);
  formatBytes(seconds > 0 ? static_cast<double>(done_) / seconds : 0, rate, sizeof rate);
  std::fprintf(stderr, "\r[%s] %3d%%  %s of %s  %s/s  %.1f s   ", bar, static_cast<int>(fraction * 100), done,
               total, rate, seconds);
  std::fflush(stderr);
}
