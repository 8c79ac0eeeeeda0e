// The job that ends the child with this process, kept between starts
// (launcher/child/run_child.cpp).
#pragma once

#include "launcher/platform/handles.h"

// Used by the main thread only. Static storage: zero at process start.
struct ChildJobState {
  // The job that ends the child when this process ends; null when the
  // system could not make one. Made for the first start, used again by a
  // later one, never closed by the launcher.
  PlatformHandle childJob;
  // This process has joined childJob itself, so that the children it
  // creates are born in it (where the system cannot create a process
  // inside a job); the job then ends this process too when it is closed.
  bool launcherInChildJob;
};
extern ChildJobState childJobState;
