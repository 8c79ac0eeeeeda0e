#include "launcher/cache/cache_paths.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "launcher/shared/bounded_text.h"
#include "launcher/template/narrow_to_wide.h"
#include "launcher/platform/process_identity.h"
#include "launcher/platform/system_time.h"

void joinPath(PathBuffer path, const wchar_t* first, const wchar_t* second, const wchar_t* third) {
  path[0] = L'\0';
  appendBoundedText(path, kPathCapacity, first);
  appendBoundedText(path, kPathCapacity, second);
  appendBoundedText(path, kPathCapacity, third);
}

// The one spelling of each kind that a launch makes: "." + name + "-",
// then the numbers.
static const wchar_t* siblingKindName(SiblingKind kind) { return kind == kSiblingPartial ? L"partial" : L"old"; }

void launchOwnSibling(PathBuffer path, SiblingKind kind) {
  launchOwnSiblingOf(path, launcherState.cacheDirectory, kind);
}

void launchOwnSiblingOf(PathBuffer path, const wchar_t* directory, SiblingKind kind) {
  joinPath(path, directory, L".", siblingKindName(kind));
  char numbers[64];
  snprintf(numbers, sizeof numbers, "-%lu-%llu", static_cast<unsigned long>(platformCurrentProcessId()),
           static_cast<unsigned long long>(platformSystemTime()));
  appendNarrowAsWide(path, kPathCapacity, numbers);
}

// The numbers after ".<kind>-", or null when `suffix` does not begin so.
static const wchar_t* afterKind(const wchar_t* suffix, SiblingKind kind) {
  const wchar_t* name = siblingKindName(kind);
  size_t length = wcslen(name);
  if (suffix[0] != L'.' || wcsncmp(suffix + 1, name, length) != 0 || suffix[1 + length] != L'-') return nullptr;
  return suffix + 1 + length + 1;
}

SiblingKind siblingKindOf(const wchar_t* suffix, uint32_t* owner, uint64_t* named) {
  *owner = 0;
  *named = 0;
  if (suffix[0] == L'\0') return kSiblingInstalled;
  if (afterKind(suffix, kSiblingOld) != nullptr) return kSiblingOld;
  const wchar_t* numbers = afterKind(suffix, kSiblingPartial);
  if (numbers == nullptr) return kSiblingUnknown;
  wchar_t* end = nullptr;
  *owner = static_cast<uint32_t>(wcstoul(numbers, &end, 10));
  if (*end == L'-') *named = wcstoull(end + 1, nullptr, 10);
  return *owner == 0 ? kSiblingUnknown : kSiblingPartial;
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
