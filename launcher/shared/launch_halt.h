// Stopping the main thread's work when a console event's clean-up begins.
//
// The clean-up of a console event deletes the target directory on the
// handler's thread. If the main thread went on meanwhile, it would keep
// writing into files that the deletion cannot remove while they are open,
// create files and directories after the deletion has passed, and start the
// child from a directory that is being deleted. So the main thread does its
// work on disk, and the start of the child, in steps: a step runs under
// `mainStepLock`, and the handler, before its clean-up, raises the halt and
// then takes and gives back that lock, which waits for the step under way.
// A step that sees the halt raised closes the file it is writing and ends;
// no step begins once the halt is raised. From then on the main thread
// leaves the end of the process to the event: the system's default handling
// ends it once the handler's clean-up is done.
//
// A step holds the lock for as long as it runs and looks at the halt between
// its pieces of work (entries, chunks of 32768 bytes, or, for the cached
// install's writer threads, writes of at most 1 MiB; in the cached mode's
// warm start, the directories its check lists while the child is created),
// so the handler waits for one piece at most.
#pragma once

// Main thread: begins a step. False, holding nothing, once the halt is
// raised: the step must not run.
bool launchHaltBeginStep();

// Main thread, inside a step: whether the halt has been raised, so that the
// step should close what it has open and end.
bool launchHaltRequested();

// Main thread: ends the step that launchHaltBeginStep began.
void launchHaltEndStep();

// Console handler's thread, before its clean-up: raises the halt and
// returns once no step is under way. No step begins afterwards.
void launchHaltRaise();

// Main thread, once the halt is raised: waits for the end of the process,
// which the default handling of the event brings after the handler's
// clean-up. Never returns.
[[noreturn]] void launchHaltAwaitEnd();
