#include "launcher/extraction/directory_creation.h"

#include <stdlib.h>
#include <string.h>

#include "launcher/shared/failure_report.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/template/path_template.h"
#include "launcher/platform/directories.h"
#include "launcher/platform/text_copies.h"

static const wchar_t kHomeTemplate[] = L"{HOME}";

// Adds a heap copy of `path`. A full list, or a copy that cannot be
// allocated, leaves the directory unremembered: a later call for it reaches
// the system again and succeeds there through ERROR_ALREADY_EXISTS, so
// forgetting costs one system call and nothing else. (For the profile
// directory, the next call tries to add it again.)
static void rememberDirectory(const wchar_t* path) {
  int32_t& count = launcherState.rememberedDirectoryCount;
  if (count >= static_cast<int32_t>(kRememberedDirectoriesCapacity)) return;
  wchar_t* copy = platformDuplicateText(path);
  if (copy == nullptr) return;
  launcherState.rememberedDirectories[count++] = copy;
}

static bool isRemembered(const wchar_t* path) {
  for (int32_t i = 0; i < launcherState.rememberedDirectoryCount; ++i) {
    if (wcscmp(launcherState.rememberedDirectories[i], path) == 0) return true;
  }
  return false;
}

static void rememberProfileDirectory() {
  PathBuffer home;
  if (!expandPathTemplate(home, kHomeTemplate, kPathCapacity)) fatalExpansionError(kHomeTemplate);
  rememberDirectory(home);
}

static bool isDrivePath(const wchar_t* path) {
  return path[0] != L'\0' && path[1] == L':' && path[2] == L'\0';
}

bool createDirectoryCached(const wchar_t* path) {
  if (launcherState.rememberedDirectoryCount == 0) rememberProfileDirectory();
  if (isRemembered(path)) return true;
  if (isDrivePath(path)) return true;
  uint32_t error = platformCreateDirectory(path);
  if (error != 0 && error != kPlatformErrorAlreadyExists) return false;
  rememberDirectory(path);
  return true;
}

// Copies `path` into a zero-filled local buffer; one that does not fit ends
// the process.
static void copyPath(PathBuffer copy, const wchar_t* path) {
  memset(copy, 0, sizeof(PathBuffer));
  size_t length = wcslen(path);
  if (length + 1 > kPathCapacity) abort();
  memcpy(copy, path, length * sizeof(wchar_t));
}

// Cuts `directory` at its last backslash after the first unit, which is
// never taken as a separator. False, with the text unchanged, when there is
// none.
static bool cutToParent(wchar_t* directory) {
  size_t separator = wcslen(directory);
  while (separator > 1 && directory[separator - 1] != L'\\') --separator;
  if (separator <= 1) return false;
  directory[separator - 1] = L'\0';
  return true;
}

// Gives back the backslash that cutToParent replaced at the end of the text:
// the cuts are terminators inside the one buffer, so the next level down
// reaches up to the next cut.
static void restoreChild(wchar_t* directory) { directory[wcslen(directory)] = L'\\'; }

// The parent is tried first; each one that fails gets its own parent tried,
// up to the first that exists or can be made, or to the top of the path.
// Then the failed ones are tried once more, top-down, their results not
// examined. This is the recursion "make the parent; if that fails, make its
// parents and then the parent again" walked with one buffer, so that a
// deeply nested name needs no stack per level.
void createParentDirectories(const wchar_t* path) {
  PathBuffer directory;
  copyPath(directory, path);
  uint32_t failedLevels = 0;
  bool topLevelMade = false;
  while (cutToParent(directory)) {
    if (createDirectoryCached(directory)) {
      topLevelMade = true;
      break;
    }
    ++failedLevels;
  }
  if (failedLevels == 0) return;
  // Without a level that exists, the topmost failed one is retried in place.
  if (!topLevelMade) {
    createDirectoryCached(directory);
    --failedLevels;
  }
  for (; failedLevels > 0; --failedLevels) {
    restoreChild(directory);
    createDirectoryCached(directory);
  }
}
