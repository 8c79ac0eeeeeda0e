// The launcher's failure reports. Each is written once, on the main thread,
// where the failure is found; none deletes the target directory or stops a
// child. Where nobody can read the standard streams (no console, neither
// standard output nor standard error connected: a double-click), each also
// shows its text in a message box titled with the executable's file name,
// after the stream has received its bytes (launcher/platform/message_box.h).
#pragma once

#include <stdint.h>
#include <wchar.h>

// Work of other threads that a failure report must wait for: threads that
// still write entries lying earlier in the stream than the failure that the
// main thread has found, one of which may fail first and must then be the
// one reported. `settle` stops them, waits for them, and either reports
// their first failure and ends the process itself, or returns, leaving the
// report to its caller. Set while such threads run, null otherwise.
typedef void (*FailureSettleFunction)();
void setFailureSettle(FailureSettleFunction settle);

// Runs the settle function that is set, once (it is cleared first); nothing
// when none is.
void settleBeforeFailure();

// Every end of the launcher's process but the child's exit status returned
// from the entry point goes through this file: the reports below, which
// wait for the writer threads (settleBeforeFailure) and end through
// exit(2), and the runtime's abnormal termination, abort(), status 3.

// settleBeforeFailure, then the message and a line break on standard
// output, then exit(2). The box of "Error, couldn't decode attached data."
// adds, after an empty line, kBoxAdviceDecodeFailed (launcher/shared/messages.h):
// its reader is a person, who is told to get the file again.
[[noreturn]] void fatalError(const char* message);

// settleBeforeFailure, then "<message> ([Error <code>] <system text>)" and a
// line break on standard error, then exit(2). The code is printed as a
// signed 32-bit number and the system's text as it comes, with its own line
// break.
[[noreturn]] void fatalSystemError(const char* message, uint32_t code);

// settleBeforeFailure, then `format`, a message format with one %ls and its
// own line break, with `path` on standard error, then exit(2).
[[noreturn]] void fatalPathFailure(const char* format, const wchar_t* path);

// settleBeforeFailure, then "Error, couldn't runtime expand spec
// '<template>'." on standard error, then abort(): status 3, no exit
// processing. `pathTemplateText` is the template as it was given to
// expandPathTemplate, not a partial result.
[[noreturn]] void fatalExpansionError(const wchar_t* pathTemplateText);

// abort(), without a message: a text that does not fit its buffer, or a
// character that does not convert. The process ends at once, status 3, with
// no exit processing and no wait for the writers: it may be called on a
// writer thread, which must not wait for itself.
[[noreturn]] void endAbnormally();
