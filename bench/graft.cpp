// graft.exe SOURCE STUB OUT: writes a copy of STUB to OUT that carries the
// payload of SOURCE as its payload resource. SOURCE is either an
// executable that holds such a resource (a packed launcher) or a file with
// the resource's bytes. The bench uses it to give the floor program exactly
// the payload that the launcher carries.
#include <windows.h>
#include <stdio.h>

#include <string>

#include "format/payload_format.h"
#include "tests/harness/launcher_fixture.h"
#include "tests/harness/scratch.h"

namespace {

std::wstring windowsPath(std::wstring path) {
  if (path.empty() || path[0] != L'/') return path;
  path = L"Z:" + path;
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// The payload resource's bytes of an executable; empty when it has none.
std::string resourceOf(const std::wstring& executable) {
  HMODULE module = LoadLibraryExW(executable.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return {};
  std::string bytes;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kPayloadResourceId),
                              MAKEINTRESOURCEW(kPayloadResourceType));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (data != nullptr) bytes.assign(data, SizeofResource(module, found));
  FreeLibrary(module);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: graft.exe SOURCE STUB OUT\n");
    return 124;
  }
  std::wstring source = windowsPath(argv[1]);
  std::string bytes = readFileBytes(source);
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') bytes = resourceOf(source);
  if (bytes.size() < kPayloadSignatureSize ||
      bytes.compare(0, kPayloadSignatureSize, kPayloadSignature, kPayloadSignatureSize) != 0) {
    fprintf(stderr, "graft: no payload in the source\n");
    return 1;
  }
  if (!writeExecutableWithResource(windowsPath(argv[2]), windowsPath(argv[3]), &bytes)) {
    fprintf(stderr, "graft: could not write the output\n");
    return 1;
  }
  return 0;
}
