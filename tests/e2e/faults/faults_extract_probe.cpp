// faults_extract_probe.exe TARGET_DIRECTORY COMPRESSED_FILE: runs the launcher's own
// extraction (openPayloadReader, extractEntries, closePayloadReader, and the
// real platform adapters) with the given target directory over the
// compressed region read from COMPRESSED_FILE, and ends with 0 after the end
// marker. Every failure ends it the way it ends the launcher. The
// extraction makes TARGET_DIRECTORY itself, as the launcher makes its own,
// and refuses one that exists.
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/payload_reader.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 || wcslen(argv[1]) + 1 > kPathCapacity) return 124;
  FILE* file = _wfopen(argv[2], L"rb");
  if (file == nullptr) return 125;
  static unsigned char compressed[1 << 20];
  size_t size = fread(compressed, 1, sizeof compressed, file);
  fclose(file);
  wcscpy(launcherState.targetDirectory, argv[1]);
  openPayloadReader(PayloadRegion{compressed, size});
  extractEntries();
  closePayloadReader();
  return 0;
}
