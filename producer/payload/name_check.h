// Checks that a relative path can be carried as a payload entry name: that
// Windows can hold it as a file name and that it keeps its meaning there.
#pragma once

#include <cstddef>
#include <string>

#include "format/payload_format.h"

constexpr size_t kMaxNameUnits = kPayloadNameMaxUnits;
constexpr size_t kMaxComponentUnits = kPayloadNameComponentMaxUnits;
// What the launcher puts in front of the first entry's name, assumed for the
// check of the main program's full path: a {TEMP} of 80 units, then
// "\onefile_" + a process id of up to 10 digits + "_" + 18 digits of time + "\".
constexpr size_t kAssumedTempUnits = 80;
constexpr size_t kTargetPrefixUnits = kAssumedTempUnits + 9 + 10 + 1 + 18 + 1;
// The first entry's full path must fit the launcher's limit.
constexpr size_t kMaxMainNameUnits = kPayloadMainPathMaxUnits - kTargetPrefixUnits;

// The reason why the launcher refuses the entry name `name` (backslash
// separated, UTF-16), which stops the executable before it starts anything,
// or "": the launcher's rule of format/payload_format.h (a colon, a ".."
// component, a device name, more than kMaxNameUnits units).
std::string launcherNameProblem(const std::u16string& name);

// The packer's stricter rule (format/payload_format.h), for one component.
// The reason why `component` (one path component, UTF-16) is not a file name
// that Windows holds unchanged, or "" when it is fine: empty, "." or "..",
// a reserved device name (with or without extension), a trailing dot or
// space, one of <>:"|?*\/ or a control character, more than 255 units.
std::string componentProblem(const std::u16string& component);

// Checks a path relative to the application folder given with '/' as the
// separator in UTF-8 (a host path below APP_DIR). Returns the reason it is
// refused, or "" and sets `entryName` to the Windows name (backslash
// separators, UTF-16). `isMain` adds the limit on the first entry's full path.
std::string relativePathProblem(const std::string& utf8Path, bool isMain,
                                std::u16string& entryName);

// A key under which two names that Windows treats as the same file (they
// differ only in letter case) compare equal: each UTF-16 unit upper-cased.
std::u16string caseFoldKey(const std::u16string& name);

// The printable form of a UTF-16 name, for messages and listings: UTF-8
// with control characters escaped (host/printable_text.h).
std::string displayName(const std::u16string& name);
