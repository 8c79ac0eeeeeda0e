// Showing a failure report to a person who started the launcher by a
// double-click: a GUI program started from Explorer, a shortcut or a file
// association has no console, and its standard streams lead nowhere.
#pragma once

// Whether nobody can read a report on the standard streams: this process
// has no console (GetConsoleWindow is null) and neither its standard output
// nor its standard error is a handle that leads anywhere (GetStdHandle gives
// null or INVALID_HANDLE_VALUE, or a handle that GetFileType cannot type,
// GetLastError then telling why). A caller that connected either stream, or
// a console, reads the report there and gets no box: a script never waits
// for a click.
bool platformReportIsUnseen();

// Shows `text` (narrow, each byte taken as the UTF-16 unit of the same
// value, as the runtime library's default locale writes it; at most 8191
// bytes are shown) in a message box with an OK button and the error icon,
// titled with this executable's file name, and returns once it is closed.
// USER32 is loaded for it, from the system folder only
// (launcher/platform/system_library.h): the launcher imports no USER32 of its own.
// Nothing is shown where USER32 or its functions cannot be had, or where
// this process's window station is not visible to a person (a service's):
// a box there would wait for ever for a click that nobody can give.
void platformShowReportBox(const char* text);
