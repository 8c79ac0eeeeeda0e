// template_probe.exe: expands a template with the real platform adapters.
//
// usage: template_probe.exe TEMPLATE [CAPACITY]
// Writes "true|" or "false|" and the output (UTF-8) to standard output and
// ends with 0; an expansion that ends the process ends it as in the
// launcher. {PROGRAM} is this probe's own program-name token, as the caller
// wrote it.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "launcher/template/path_template.h"
#include "tests/harness/scratch.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 120;
  uint32_t capacity = argc > 2 ? static_cast<uint32_t>(_wtoi(argv[2])) : 4096;
  std::vector<wchar_t> buffer(capacity + 1, L'\0');
  bool ok = expandPathTemplate(buffer.data(), argv[1], capacity);
  fputs(((ok ? "true|" : "false|") + narrow(buffer.data())).c_str(), stdout);
  return 0;
}
