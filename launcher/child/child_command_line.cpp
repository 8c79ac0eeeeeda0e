#include "launcher/child/child_command_line.h"

#include "launcher/shared/failure_report.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/platform/process_start.h"

// The system's command lines hold at most 32767 units; the child's adds its
// path and two quotes, and drops at least nothing.
enum { kChildCommandLineCapacity = 32767 + kFirstEntryPathCapacity + 3 };

static bool childNamesItself = false;
static wchar_t childLine[kChildCommandLineCapacity];

void childCommandLineNamesChild() { childNamesItself = true; }

// Where the program-name token ends. A quoted name has no escapes (a path
// cannot hold a double quote): it ends after the next quote, or with the
// line when none follows.
static const wchar_t* afterProgramName(const wchar_t* line) {
  if (*line == L'"') {
    const wchar_t* close = wcschr(line + 1, L'"');
    return close != nullptr ? close + 1 : line + wcslen(line);
  }
  while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  return line;
}

wchar_t* childCommandLine() {
  wchar_t* launcherLine = platformCommandLine();
  if (!childNamesItself) return launcherLine;
  const wchar_t* rest = afterProgramName(launcherLine);
  size_t pathUnits = wcslen(launcherState.firstEntryPath);
  size_t restUnits = wcslen(rest);
  if (pathUnits + restUnits + 3 > kChildCommandLineCapacity) fatalError(kMessageLaunchFailed);
  size_t at = 0;
  childLine[at++] = L'"';
  wmemcpy(childLine + at, launcherState.firstEntryPath, pathUnits);
  at += pathUnits;
  childLine[at++] = L'"';
  wmemcpy(childLine + at, rest, restUnits + 1);
  return childLine;
}
