// platform/tree_deletion.h over a scripted directory (fake_tree.h): final
// paths and link removals are recorded too.
#include "platform/tree_deletion.h"
#include "tests/fakes/fake_calls.h"
#include "tests/fakes/fake_tree.h"

namespace {
FakeTreeScript script;
uint32_t attempts = 0;
std::mutex mutex;
}  // namespace

void fakeTreeReset(const FakeTreeScript& newScript) {
  std::lock_guard<std::mutex> guard(mutex);
  script = newScript;
  attempts = 0;
}

void platformDeleteTree(const wchar_t* pathList) {
  // The list as the shell reads it: paths up to the first empty one, that is
  // up to and including the double NUL.
  std::wstring list;
  const wchar_t* next = pathList;
  for (;;) {
    size_t length = wcslen(next);
    list.append(next, length + 1);
    if (length == 0) break;
    next += length + 1;
  }
  fakeCalls().record("platformDeleteTree", 0, 0, list);
  std::lock_guard<std::mutex> guard(mutex);
  ++attempts;
}

uint32_t platformFileAttributes(const wchar_t* path) {
  fakeCalls().record("platformFileAttributes", 0, 0, path);
  std::lock_guard<std::mutex> guard(mutex);
  if (script.notDirectoryAfter != 0 && attempts >= script.notDirectoryAfter) return 0x80;
  if (attempts >= script.goneAfter) return kPlatformInvalidFileAttributes;
  return kPlatformAttributeDirectory;
}

uint32_t platformFinalPath(const wchar_t* path, wchar_t* finalPath) {
  fakeCalls().record("platformFinalPath", 0, 0, path);
  std::lock_guard<std::mutex> guard(mutex);
  std::wstring found = L"\\\\?\\" + std::wstring(path);
  if (script.fileLinks.count(path) != 0) found = L"\\\\?\\Z:\\outside\\destination";
  wcscpy(finalPath, found.c_str());
  return 0;
}

uint32_t platformDeleteFileEntry(const wchar_t* path, bool replaceFirst) {
  fakeCalls().record("platformDeleteFileEntry", 0, replaceFirst ? 1 : 0, path);
  std::lock_guard<std::mutex> guard(mutex);
  return script.unremovableFileLinks.count(path) != 0 ? 5 : 0;  // ERROR_ACCESS_DENIED
}
