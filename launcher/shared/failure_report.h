// The launcher's failure reports. Each is written once, on the main thread,
// where the failure is found; none deletes the target directory or stops a
// child. Where nobody can read the standard streams (no console, neither
// standard output nor standard error connected: a double-click), each also
// shows its text in a message box titled with the executable's file name,
// after the stream has received its bytes (launcher/platform/message_box.h).
#pragma once

#include <stdint.h>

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

// settleBeforeFailure, then the message and a line break on standard
// output, then exit(2).
[[noreturn]] void fatalError(const char* message);

// "Error, couldn't runtime expand spec '<template>'." on standard error, then
// abort(): status 3, no exit processing. `pathTemplateText` is the template
// as it was given to expandPathTemplate, not a partial result.
[[noreturn]] void fatalExpansionError(const wchar_t* pathTemplateText);

// "<message> ([Error <code>] <system text>)" and a line break on standard
// error. The code is printed as a signed 32-bit number and the system's text
// as it comes, with its own line break. Returns; the caller ends the process.
void printSystemError(const char* message, uint32_t code);

// `format`, a message format with one %ls and its own line break, with
// `path` on standard error; the caller ends the process.
void printPathFailure(const char* format, const wchar_t* path);
