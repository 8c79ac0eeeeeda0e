// Starting the first extracted entry as the child, with the launcher's
// command line and two environment variables, and waiting for it.
#pragma once

#include <stdint.h>

#include "launcher/platform/handles.h"

// Sets the child's environment, starts the child and waits for it: returns
// the exit status of waitForChild. Needs extraction to have finished
// (firstEntryPath final) and no child yet. Returns only once the child has
// ended and its handles are closed, with childProcess null again; a failed
// start ends the process inside. Once the halt of a console event is raised
// (launcher/shared/launch_halt.h), before the start or while the child runs, it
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

// A child created but not yet running: suspended, in its job. `process`
// is null when it could not be created, `error` then the system's code.
struct SuspendedChild {
  PlatformHandle process;
  PlatformHandle thread;
  uint32_t error;
};

// launchChild in two halves, so that other work can run while the child is
// created. beginChildStart begins the start step and creates the child
// suspended in its job (a failed creation is only recorded); false, with
// nothing begun, once the halt of a console event has been raised. Then
// exactly one of: completeChildStart, which lets the child run (a failed
// creation or resume is reported and ends the process as in launchChild),
// or abandonChildStart, which ends the child before it has run anything,
// waits for its end, closes its handles and job; both end the step.
bool beginChildStart(SuspendedChild& child);
void completeChildStart(SuspendedChild& child);
void abandonChildStart(SuspendedChild& child);

// The rest of runChild once the child runs: waitForChild, then the process
// waits for its end if a console event's clean-up has begun meanwhile.
uint32_t awaitChild();

// Waits for the child without a time limit and returns its exit code, all
// 32 bits; 1 when the code cannot be read. Then lets the handle go (see
// launcher/child/child_handle.h): childProcess is null on return.
uint32_t waitForChild();
