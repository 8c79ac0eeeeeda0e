// Sharing the child's process handle between the main thread and the
// console handler's thread.
//
// The main thread waits on the handle without a time limit, while a handler
// must be able to wait on the same handle for 5000 ms, end the child and let
// the handle go. Closing a handle that another thread is waiting on, or
// reading an exit code through a handle that is already closed (and whose
// value the system may have handed out again), is undefined. So neither an
// atomic exchange of `childProcess` (the exchanging handler would close the
// handle under the main thread's wait) nor a lock held around the uses (the
// main thread's unlimited wait would keep the handler from ever ending the
// child) will do, and a duplicated handle adds a call that can fail and
// leave the handler unable to end the child.
//
// The rule instead: the handle is shared by counting its users. A thread
// that wants to use it borrows it under `childLock`, which is held only for
// these few instructions and never across a wait; each user gives it back
// when it has finished with it, and whoever gives it back last closes it.
// So the handle is closed exactly once, after every wait, forced end and
// exit-code read on it has finished, and no thread touches it afterwards.
// The main thread is a user from the start of the child until it has read
// the exit code; it then also clears `childProcess`, so that a later
// clean-up finds no child and skips its child stage.
#pragma once

#include "launcher/platform/handles.h"

// Main thread, right after a successful start: `childProcess` becomes
// `process`, with the main thread as its one user.
void childHandleStore(PlatformHandle process);

// Any thread: the child's handle, counted as one more user, or null when
// there is no child (none started yet, or the main thread has finished with
// it). A non-null result must be given back with childHandleGiveBack.
PlatformHandle childHandleBorrow();

// A borrower has finished with `process`; closes it when no other user
// holds it.
void childHandleGiveBack(PlatformHandle process);

// Main thread, after its wait and exit-code read: `childProcess` becomes
// null, and the main thread's use ends as with childHandleGiveBack.
void childHandleRetire(PlatformHandle process);
