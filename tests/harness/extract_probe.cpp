// extract_probe.exe: the real extraction, directory creation and reader
// below a target directory of the test's choosing, for the limits that the
// launcher's own temporary directory cannot reach.
//
// usage: extract_probe.exe TARGET_DIRECTORY COMPRESSED_FILE
//   COMPRESSED_FILE   the compressed region (zstd frames), read into memory
// Writes firstEntryPath (UTF-8) to standard output and ends with 0; the
// launcher's failures end it as they end the launcher. 120 for bad usage.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "shared/launcher_state.h"
#include "payload/entry_extraction.h"
#include "payload/payload_reader.h"
#include "tests/harness/scratch.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || wcslen(argv[1]) >= kPathCapacity) return 120;
  wcscpy(launcherState.targetDirectory, argv[1]);
  static std::string compressed;
  compressed = readFileBytes(argv[2]);
  openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(compressed.data()),
                                  compressed.size()});
  extractEntries();
  closePayloadReader();
  fputs(narrow(launcherState.firstEntryPath).c_str(), stdout);
  return 0;
}
