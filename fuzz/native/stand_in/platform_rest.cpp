// The remaining platform concerns that the extraction reaches, with fixed
// values: the profile directory for "{HOME}" (the first entry of the list
// of remembered directories), the system's texts for error codes, what
// path template expansion would read if it were asked for more, a release
// of consumed input pages that keeps them, a fixed command line, no final
// path of the executable; a report never shows a box.
#include <stdlib.h>
#include <string.h>

#include "launcher/platform/file_presence.h"
#include "launcher/platform/locks.h"
#include "launcher/platform/memory_pages.h"
#include "launcher/platform/message_box.h"
#include "launcher/platform/pause.h"
#include "launcher/platform/process_identity.h"
#include "launcher/platform/process_start.h"
#include "launcher/platform/profile_folder.h"
#include "launcher/platform/splash_window.h"
#include "launcher/platform/program_arguments.h"
#include "launcher/platform/shell_folders.h"
#include "launcher/platform/system_messages.h"
#include "launcher/platform/system_time.h"
#include "launcher/platform/temp_path.h"
#include "launcher/platform/text_copies.h"
#include "stand_in_paths.h"

static void copyUnits(wchar_t* destination, const char16_t* source) {
  size_t i = 0;
  for (; source[i] != 0; ++i) destination[i] = static_cast<wchar_t>(source[i]);
  destination[i] = 0;
}

bool platformFolderPath(int folderId, wchar_t* path) {
  if (folderId == kPlatformFolderProfile) {
    copyUnits(path, kStandInProfileDirectory);
    return true;
  }
  if (folderId == kPlatformFolderLocalAppData) {
    copyUnits(path, kStandInLocalAppData);
    return true;
  }
  return false;
}

bool platformLocalAppDataFolder(wchar_t* path, uint32_t) {
  copyUnits(path, kStandInLocalAppData);
  return true;
}

void platformTempPath(wchar_t* buffer, uint32_t capacity) {
  size_t length = 0;
  while (kStandInTempDirectory[length] != 0) ++length;
  if (length + 1 <= capacity) copyUnits(buffer, kStandInTempDirectory);
}

uint32_t platformCurrentProcessId() { return 4242; }
uint32_t platformProcessIdOf(void*) { return 0; }

const wchar_t* platformProgramName() { return L"C:\\Program Files\\App\\app.exe"; }

uint64_t platformSystemTime() { return 133000000000000000ull; }

// The texts of FormatMessageA for the codes the stand-ins produce.
const char* platformSystemMessageText(uint32_t code) {
  switch (code) {
    case 3: return "The system cannot find the path specified.\r\n";
    case 5: return "Access is denied.\r\n";
    case 112: return "There is not enough space on the disk.\r\n";
    case 123: return "The filename, directory name, or volume label syntax is incorrect.\r\n";
    default: return nullptr;
  }
}

// A report is always read on the streams: no box.
bool platformReportIsUnseen() { return false; }

void platformShowReportBox(const char*) {}

// A heap copy, as _wcsdup makes it; freed by the harness between inputs.
wchar_t* platformDuplicateText(const wchar_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  auto* copy = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
  if (copy != nullptr) memcpy(copy, text, (length + 1) * sizeof(wchar_t));
  return copy;
}

// One thread only, and no console event: the extraction's step lock is
// never contended, and nothing waits for the end of the process.
void platformLockAcquire(PlatformLock*) {}
void platformLockRelease(PlatformLock*) {}
void platformPause(uint32_t) { abort(); }

// The input is the fuzzer's own buffer, which it compares afterwards: its
// pages stay as they are.
void platformReleasePages(const void*, uint64_t) {}

// No child is started: the child's command line is never built from it.
wchar_t* platformCommandLine() {
  static wchar_t line[] = L"\"C:\\app.exe\" a";
  return line;
}

// The record then names the executable by the path the launch was given.
uint32_t platformFileFinalPath(const wchar_t*, wchar_t*) { return 2; }
bool platformPathIsGone(const wchar_t*) { return false; }

// No window for a fuzzed stream.
bool platformStartSplash(const PlatformSplashPicture*, PlatformSplashProgress*, uint32_t, uint32_t) { return false; }
