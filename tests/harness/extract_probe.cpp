// extract_probe.exe: the launcher's own extraction (openPayloadReader,
// extractEntries, closePayloadReader, and the real platform adapters) below
// a target directory of the test's choosing, for the faults and limits that
// the launcher's own temporary directory cannot reach. The extraction makes
// TARGET_DIRECTORY itself, as the launcher makes its own, and refuses one
// that exists.
//
// usage: extract_probe.exe [--first-entry-path] TARGET_DIRECTORY COMPRESSED_FILE
//   COMPRESSED_FILE     the compressed region (zstd frames), read into memory
//   --first-entry-path  write firstEntryPath (UTF-8) to standard output at the end
// Ends with 0 after the end marker; the launcher's failures end it as they
// end the launcher. 120 for bad usage.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/payload_reader.h"
#include "tests/harness/scratch.h"

int wmain(int argc, wchar_t** argv) {
  bool printFirstEntryPath = argc == 4 && wcscmp(argv[1], L"--first-entry-path") == 0;
  if (printFirstEntryPath) ++argv, --argc;
  if (argc != 3 || wcslen(argv[1]) >= kPathCapacity) return 120;
  wcscpy(launcherState.targetDirectory, argv[1]);
  static std::string compressed;
  compressed = readFileBytes(argv[2]);
  openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(compressed.data()),
                                  compressed.size()});
  extractEntries();
  closePayloadReader();
  if (printFirstEntryPath) fputs(narrow(launcherState.firstEntryPath).c_str(), stdout);
  return 0;
}
