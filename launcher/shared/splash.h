// The splash window of a long first start, as the launch drives it: begun
// by the extraction when the executable carries a splash record
// (format/splash_format.h), told the bytes installed and the child's start
// and end. Without a record every call here does nothing: no thread, no DLL.
#pragma once

#include <stdint.h>

// Reads the splash record; when there is a valid one, starts the window's
// thread (launcher/platform/splash_window.h), which shows the window only
// when the child has not started kSplashDelayMilliseconds after the launch
// began. A record that is damaged is ignored: the launch goes on without a
// window. Called once, on the main thread, before the first entry is written.
void beginSplash();

// `bytes` of entry data are on disk (from any writer thread).
void splashCountInstalled(uint64_t bytes);

// The child runs (`process` is its handle); the child has ended.
void splashChildRunning(void* process);
void splashChildEnded();
