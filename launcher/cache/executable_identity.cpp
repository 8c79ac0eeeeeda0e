#include "launcher/cache/executable_identity.h"

#include "launcher/child/own_module_path.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/platform/file_presence.h"

static wchar_t recordedPath[kOwnModulePathCapacity];
static wchar_t finalPath[kPlatformFinalPathCapacity];

// `path` without the "\\?\" or "\\?\UNC\" prefix (a share keeps its "\\").
static bool copyWithoutPrefix(const wchar_t* path) {
  const wchar_t* rest = path;
  bool share = false;
  if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
    rest = path + 8;
    share = true;
  } else if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
    rest = path + 4;
  }
  size_t length = wcslen(rest) + (share ? 2 : 0);
  if (length + 1 > kOwnModulePathCapacity) return false;
  size_t at = 0;
  if (share) {
    recordedPath[at++] = L'\\';
    recordedPath[at++] = L'\\';
  }
  wmemcpy(recordedPath + at, rest, wcslen(rest) + 1);
  return true;
}

const wchar_t* recordedExecutablePath() {
  if (recordedPath[0] != L'\0') return recordedPath;
  if (platformFileFinalPath(ownModulePath, finalPath) != 0 || !copyWithoutPrefix(finalPath)) {
    wcscpy(recordedPath, ownModulePath);
  }
  return recordedPath;
}
