#include "launcher/template/path_template.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher/shared/build_config.h"
#include "launcher/template/narrow_to_wide.h"
#include "launcher/platform/process_identity.h"
#include "launcher/platform/profile_folder.h"
#include "launcher/platform/program_arguments.h"
#include "launcher/platform/shell_folders.h"
#include "launcher/platform/system_time.h"
#include "launcher/platform/temp_path.h"

// Capacities of the working storage of one expansion, terminators included.
enum : uint32_t {
  kVariableNameCapacity = 1024,
  kProcessIdTextSize = 128,
  kTimeTextSize = 1024,
  kPathCapacityForFolders = 4096,
};

// The output of one expansion: the caller's buffer, its capacity, and the
// length of what has been written so far (always terminated).
struct Output {
  wchar_t* buffer;
  uint32_t capacity;
  uint32_t length;
};

static uint32_t remainingCapacity(const Output& output) {
  return output.capacity - output.length;
}

// Appends one unit of a variable's value; a unit that does not fit with its
// terminator ends the process.
static void appendValueUnit(Output& output, wchar_t unit) {
  if (output.length + 2 > output.capacity) abort();
  output.buffer[output.length++] = unit;
  output.buffer[output.length] = L'\0';
}

static void appendValue(Output& output, const wchar_t* value) {
  for (const wchar_t* unit = value; *unit != L'\0'; ++unit) appendValueUnit(output, *unit);
}

// The numbers are widened one character at a time after the output.
static void appendNumberText(Output& output, const char* text) {
  appendNarrowAsWide(output.buffer, output.capacity, text);
  output.length = static_cast<uint32_t>(wcslen(output.buffer));
}

// Removes every backslash at the end of the whole output, not only of the
// value just appended.
static void removeTrailingBackslashes(Output& output) {
  while (output.length > 0 && output.buffer[output.length - 1] == L'\\') {
    output.buffer[--output.length] = L'\0';
  }
}

// GetTempPathW writes straight at the end of the output, or nothing at all
// when the directory does not fit in what is left.
static void appendTemp(Output& output) {
  platformTempPath(output.buffer + output.length, remainingCapacity(output));
  output.length += static_cast<uint32_t>(wcslen(output.buffer + output.length));
  removeTrailingBackslashes(output);
}

static bool appendFolder(Output& output, int folderId) {
  wchar_t folder[kPlatformFolderPathCapacity];
  if (!platformFolderPath(folderId, folder)) return false;
  appendValue(output, folder);
  removeTrailingBackslashes(output);
  return true;
}

// The local application data folder, found without the shell (the cached
// mode's root, which a launch that runs at once must reach cheaply).
static bool appendLocalAppData(Output& output) {
  wchar_t folder[kPathCapacityForFolders];
  if (!platformLocalAppDataFolder(folder, kPathCapacityForFolders)) return false;
  appendValue(output, folder);
  removeTrailingBackslashes(output);
  return true;
}

static bool endsWithExe(const wchar_t* value, uint32_t length) {
  return length > 3 && _wcsicmp(value + length - 4, L".exe") == 0;
}

// "{PROGRAM}" expanded by this same operation at the end of the output, then a
// final ".exe" in any letter case cut off by a terminator over its '.'. The
// inner expansion holds a single variable and no literal: it either succeeds
// or ends the process.
static void appendProgramBase(Output& output) {
  wchar_t* value = output.buffer + output.length;
  expandPathTemplate(value, L"{PROGRAM}", remainingCapacity(output));
  uint32_t valueLength = static_cast<uint32_t>(wcslen(value));
  if (endsWithExe(value, valueLength)) valueLength -= 4;
  value[valueLength] = L'\0';
  output.length += valueLength;
}

static void appendProcessId(Output& output) {
  char text[kProcessIdTextSize];
  snprintf(text, sizeof text, "%ld", static_cast<long>(platformCurrentProcessId()));
  appendNumberText(output, text);
}

static void appendTime(Output& output) {
  char text[kTimeTextSize];
  snprintf(text, sizeof text, "%lld", static_cast<long long>(platformSystemTime()));
  appendNumberText(output, text);
}

// Appends the value of the variable `name`. False for a name that is none of
// the eleven and for a folder that cannot be found. The names are tried in
// this fixed order.
static bool appendVariable(Output& output, const wchar_t* name) {
  if (_wcsicmp(name, L"TEMP") == 0) appendTemp(output);
  else if (_wcsicmp(name, L"PROGRAM") == 0) appendValue(output, platformProgramName());
  else if (_wcsicmp(name, L"PROGRAM_BASE") == 0) appendProgramBase(output);
  else if (_wcsicmp(name, L"PID") == 0) appendProcessId(output);
  else if (_wcsicmp(name, L"HOME") == 0) return appendFolder(output, kPlatformFolderProfile);
  else if (_wcsicmp(name, L"CACHE_DIR") == 0) return appendFolder(output, kPlatformFolderLocalAppData);
  else if (_wcsicmp(name, L"COMPANY") == 0) appendValue(output, companyName);
  else if (_wcsicmp(name, L"PRODUCT") == 0) appendValue(output, productName);
  else if (_wcsicmp(name, L"VERSION") == 0) appendValue(output, versionText);
  else if (_wcsicmp(name, L"TIME") == 0) appendTime(output);
  else if (_wcsicmp(name, L"LOCAL_APPDATA") == 0) return appendLocalAppData(output);
  else return false;
  return true;
}

bool expandPathTemplate(wchar_t* buffer, const wchar_t* templateText, uint32_t capacity) {
  Output output = {buffer, capacity, 0};
  buffer[0] = L'\0';
  wchar_t name[kVariableNameCapacity];
  uint32_t nameLength = 0;
  bool variableOpen = false;
  for (const wchar_t* unit = templateText; *unit != L'\0'; ++unit) {
    if (*unit == L'{') {
      // A '{' inside an open variable starts the name again.
      variableOpen = true;
      nameLength = 0;
    } else if (*unit == L'}' && variableOpen) {
      name[nameLength] = L'\0';
      variableOpen = false;
      if (!appendVariable(output, name)) return false;
    } else if (variableOpen) {
      // No variable has a name this long: the template cannot expand.
      if (nameLength + 1 >= kVariableNameCapacity) return false;
      name[nameLength++] = *unit;
    } else {
      // A literal, a stray '}' included. One that does not fit fails the
      // expansion instead of ending the process.
      if (output.length + 2 > capacity) return false;
      buffer[output.length++] = *unit;
      buffer[output.length] = L'\0';
    }
  }
  buffer[output.length] = L'\0';
  return true;
}
