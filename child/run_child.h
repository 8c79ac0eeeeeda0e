// Starting the first extracted entry as the child, with the launcher's
// command line and two environment variables, and waiting for it.
#pragma once

#include <stdint.h>

// Sets the child's environment, starts the child and waits for it: returns
// the exit status of waitForChild. Needs extraction to have finished
// (firstEntryPath final) and no child yet. Returns only once the child has
// ended and its handles are closed, with childProcess null again; a failed
// start ends the process inside. Once the halt of a console event is raised
// (launcher/launch_halt.h), before the start or while the child runs, it
// never returns: the event's default handling ends the process.
uint32_t runChild();

// Puts KESTAV_ONEFILE_PARENT (this process's id, "%ld") and
// KESTAV_ONEFILE_BINARY (the full path of this executable, kept in
// ownModulePath) into this process's environment, replacing earlier values;
// the child inherits them. Ends the process through abort() when a text does
// not widen into its buffer or the module path holds no terminator.
void setChildEnvironment();

// Starts firstEntryPath with this process's complete command line, its
// standard handles, environment and current directory, in a job that ends
// it when this process ends (without one where the system cannot make or
// assign it). True once it runs: the thread handle is already closed and
// childProcess holds the process handle. False, with nothing started, when
// the halt of a console event has been raised. A failed start: "Error,
// couldn't launch child" with the system's error on standard error, then
// exit(2), leaving the target directory in place.
bool launchChild();

// Waits for the child without a time limit and returns its exit code, all
// 32 bits; 1 when the code cannot be read. Then lets the handle go (see
// child/child_handle.h): childProcess is null on return.
uint32_t waitForChild();
