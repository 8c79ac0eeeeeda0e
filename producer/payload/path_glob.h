// The patterns of --exclude, matched against paths inside the application
// folder ('/'-separated, as the host names them, letter case significant).
#pragma once

#include <string>

// Whether `glob` matches the whole of `path`:
//   *    any run of characters, '/' excepted (also none)
//   ?    one character, '/' excepted
//   **/  zero or more whole directories ("**/x" matches "x" and "a/b/x")
//   **   elsewhere, any run of characters, '/' included
// Every other character stands for itself; there are no [...] classes and
// no escapes. A character is one UTF-8 sequence.
bool globMatches(const std::string& glob, const std::string& path);
