#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "launcher/child/run_child.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/template/narrow_to_wide.h"
#include "launcher/platform/environment.h"
#include "launcher/platform/module_path.h"
#include "launcher/platform/process_identity.h"

static const char kParentVariable[] = "KESTAV_ONEFILE_PARENT";
static const char kBinaryVariable[] = "KESTAV_ONEFILE_BINARY";

enum : uint32_t {
  kProcessIdTextSize = 128,      // bytes
  kProcessIdValueCapacity = 128,  // units, terminator included
  kVariableNameCapacity = 40,     // units, terminator included
};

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
