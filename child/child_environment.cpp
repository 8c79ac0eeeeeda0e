#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "child/run_child.h"
#include "launcher/launcher_state.h"
#include "platform/environment.h"
#include "platform/module_path.h"
#include "platform/process_identity.h"

static const char kParentVariable[] = "KESTAV_ONEFILE_PARENT";
static const char kBinaryVariable[] = "KESTAV_ONEFILE_BINARY";

enum : uint32_t {
  kProcessIdTextSize = 128,      // bytes
  kProcessIdValueCapacity = 128,  // units, terminator included
  kVariableNameCapacity = 40,     // units, terminator included
};

// Appends `text` to the terminated string in `destination` one byte at a
// time, each byte converted on its own with mbstowcs; abort() when a byte
// does not convert to exactly one unit or a unit and its terminator no
// longer fit.
static void appendNarrowAsWide(wchar_t* destination, uint32_t capacity, const char* text) {
  for (const char* next = text; *next != '\0'; ++next) {
    const char single[2] = {*next, '\0'};
    wchar_t converted[2];
    if (mbstowcs(converted, single, 2) != 1) abort();
    size_t length = wcslen(destination);
    if (length + 2 > capacity) abort();
    destination[length] = converted[0];
    destination[length + 1] = L'\0';
  }
}

void setChildEnvironment() {
  char processIdText[kProcessIdTextSize];
  snprintf(processIdText, sizeof processIdText, "%ld",
           static_cast<long>(platformCurrentProcessId()));
  wchar_t processIdValue[kProcessIdValueCapacity];
  processIdValue[0] = L'\0';
  appendNarrowAsWide(processIdValue, kProcessIdValueCapacity, processIdText);

  wchar_t parentName[kVariableNameCapacity];
  parentName[0] = L'\0';
  appendNarrowAsWide(parentName, kVariableNameCapacity, kParentVariable);
  platformSetEnvironmentVariable(parentName, processIdValue);

  platformOwnModulePath(launcherState.ownModulePath, kOwnModulePathCapacity);
  if (wmemchr(launcherState.ownModulePath, L'\0', kOwnModulePathCapacity) == nullptr) abort();

  wchar_t binaryName[kVariableNameCapacity];
  binaryName[0] = L'\0';
  appendNarrowAsWide(binaryName, kVariableNameCapacity, kBinaryVariable);
  platformSetEnvironmentVariable(binaryName, launcherState.ownModulePath);
}
