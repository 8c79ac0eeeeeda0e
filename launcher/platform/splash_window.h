// The splash window of a long first start: a borderless window in the
// middle of the screen with a picture and a progress bar, on a thread of its
// own. user32 and gdi32 are loaded (from the system folder) only once the
// window is to be shown.
#pragma once

#include <stdint.h>

// The picture: `width` by `height` pixels, rows from the top, four bytes each
// (blue, green, red, unused), readable for the life of the process.
struct PlatformSplashPicture {
  const uint8_t* pixels;
  uint32_t width;
  uint32_t height;
};

// What the launch tells the window, the only memory its thread reads besides
// the picture: written by the launch's threads, read by the window's.
struct PlatformSplashProgress {
  uint64_t installedBytes;  // added to with __atomic_fetch_add
  uint64_t totalBytes;      // fixed before the thread starts
  uint32_t childProcessId;  // 0 until the child runs
  uint32_t childEnded;      // 1 once it has ended
};

// Starts the window's thread. It waits until `delayMilliseconds` after this
// process was created; when the child runs (or has ended) by then, it ends
// without loading anything. Otherwise it shows the window, redraws the bar
// as installedBytes grows, and closes the window and ends once the child
// shows a visible top-level window, once the child has ended, or
// `longestAfterStartMilliseconds` after it saw the child running. Nothing of
// it is ever waited for: the process's end ends it. False when the thread
// cannot be made (the launch goes on without the window).
bool platformStartSplash(const PlatformSplashPicture* picture, PlatformSplashProgress* progress,
                         uint32_t delayMilliseconds, uint32_t longestAfterStartMilliseconds);
