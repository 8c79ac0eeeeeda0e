#include "producer/host/pinned_folder_parts.h"

#include "producer/host/errors.h"

// The system's own parts are in pinned_folder_posix.cpp and
// pinned_folder_windows.cpp.

void refuseChangedFile(const std::string& label, const std::string& how) {
  throw ProducerError(label + ": changed since the folder was walked (" + how + "); not packed");
}
