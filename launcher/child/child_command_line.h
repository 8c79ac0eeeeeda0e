// The command line the child is started with: the launcher's own, program
// name included, or (an executable packed with --argv0 child) the
// launcher's with its program-name token replaced by the child's path.
#pragma once

#include <wchar.h>

// From now on the child gets its own path as its program-name token. Set
// once, by the mode record's reader, before any start.
void childCommandLineNamesChild();

// The writable command line to start firstEntryPath with. With the child's
// own name: the first token of the launcher's command line, as the C
// runtime and CommandLineToArgvW find it (from a leading double quote to
// the next one, else up to the first space or tab), replaced by
// firstEntryPath in double quotes; every unit after it kept as it is.
wchar_t* childCommandLine();
