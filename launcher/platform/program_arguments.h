// The program's wide argument vector, as the runtime's start-up code built it.
#pragma once

#include <wchar.h>

// The first element of the runtime library's wide argument vector
// (__wargv[0]): the program-name token of the command line as the caller
// wrote it. An empty text when the vector has no element.
const wchar_t* platformProgramName();
