// Warnings for DLLs that the packed program would not find: each DLL that
// the main program imports or delay-loads, and each that the DLLs packed
// beside it import in turn (one level), which is neither in the main
// program's directory of the payload (where Windows looks first, for the
// program and for its DLLs) nor a Windows system DLL.
#pragma once

#include <ostream>

#include "producer/cli/pack_inputs.h"

// Writes one line per such DLL to `warnings`, in the order the imports
// name them, with the packed files that import it (the first three, then
// how many more). A DLL of a Visual C++ Redistributable is said to need
// installing on the target or packing beside the program; any other, what
// Windows does without it. Files that are no PE image give no warning.
void printDllWarnings(const PackInputs& inputs, std::ostream& warnings);
