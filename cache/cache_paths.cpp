#include "cache/cache_paths.h"

#include <stdio.h>

#include "shared/bounded_text.h"
#include "template/narrow_to_wide.h"
#include "platform/process_identity.h"
#include "platform/system_time.h"

void joinPath(PathBuffer path, const wchar_t* first, const wchar_t* second, const wchar_t* third) {
  path[0] = L'\0';
  appendBoundedText(path, kPathCapacity, first);
  appendBoundedText(path, kPathCapacity, second);
  appendBoundedText(path, kPathCapacity, third);
}

void appendToPath(PathBuffer path, const wchar_t* text) {
  appendBoundedText(path, kPathCapacity, text);
}

void launchOwnSibling(PathBuffer path, const wchar_t* kind) {
  joinPath(path, launcherState.cacheDirectory, L".", kind);
  char numbers[64];
  snprintf(numbers, sizeof numbers, "-%lu-%llu", static_cast<unsigned long>(platformCurrentProcessId()),
           static_cast<unsigned long long>(platformSystemTime()));
  appendNarrowAsWide(path, kPathCapacity, numbers);
}

void completionRecordPath(PathBuffer path, const wchar_t* directory) {
  joinPath(path, directory, L"\\", reinterpret_cast<const wchar_t*>(kCompletionRecordName));
}

void setFirstEntryPath(const wchar_t* directory, const wchar_t* relativeName) {
  wchar_t* path = launcherState.firstEntryPath;
  path[0] = L'\0';
  appendBoundedText(path, kFirstEntryPathCapacity, directory);
  appendBoundedText(path, kFirstEntryPathCapacity, L"\\");
  appendBoundedText(path, kFirstEntryPathCapacity, relativeName);
}
