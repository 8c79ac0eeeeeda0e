#include "payload/entry_extraction.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shared/bounded_text.h"
#include "shared/failure_report.h"
#include "shared/launch_halt.h"
#include "shared/launcher_state.h"
#include "shared/messages.h"
#include "payload/directory_creation.h"
#include "format/payload_format.h"
#include "payload/payload_reader.h"
#include "platform/files.h"

// Reads one name into entryName, a 2-byte little-endian unit at a time, up to
// and including its zero unit. A name longer than the buffer is refused as
// damaged data rather than ended with abort(): no producer writes one (the
// payload format limits names to kEntryNameCapacity - 1 units), so it is the
// payload that is at fault, and the user is told so in the decoding message.
static void readEntryName() {
  wchar_t* name = launcherState.entryName;
  for (uint32_t length = 0;; ++length) {
    if (length == kEntryNameCapacity) fatalError(kMessageDecodeFailed);
    unsigned char bytes[2];
    readExact(bytes, sizeof bytes);
    name[length] = static_cast<wchar_t>(bytes[0] | (bytes[1] << 8));
    if (name[length] == L'\0') return;
  }
}

static bool isSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

static wchar_t upperAscii(wchar_t unit) {
  return unit >= L'a' && unit <= L'z' ? static_cast<wchar_t>(unit - (L'a' - L'A')) : unit;
}

// The format header spells its names in char16_t; every unit of an entry
// name is a 16-bit value read from the payload, so it compares as one.
static bool equalsIgnoringCase(const wchar_t* text, const char16_t* upperName, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (upperName[i] == u'\0' || static_cast<char16_t>(upperAscii(text[i])) != upperName[i]) return false;
  }
  return upperName[length] == u'\0';
}

static bool isDeviceDigit(wchar_t unit) {
  for (const char16_t* digit = kPayloadDeviceDigits; *digit != u'\0'; ++digit) {
    if (static_cast<char16_t>(unit) == *digit) return true;
  }
  return false;
}

// Whether the component [component, end) is a reserved device name of the
// launcher's rule (the format header lists them: CON, NUL, COM1, ...), in
// any letter case, alone or followed by spaces or an extension ("nul.txt",
// "COM1 .log"). The system opens the device for such a path wherever its
// directory is, not a file in that directory.
static bool isDeviceName(const wchar_t* component, const wchar_t* end) {
  const wchar_t* baseEnd = component;
  while (baseEnd < end && *baseEnd != L'.') ++baseEnd;
  while (baseEnd > component && baseEnd[-1] == L' ') --baseEnd;
  size_t length = static_cast<size_t>(baseEnd - component);
  for (const char16_t* name : kPayloadDeviceNames) {
    if (equalsIgnoringCase(component, name, length)) return true;
  }
  if (length != 4) return false;
  bool numbered = equalsIgnoringCase(component, u"COM", 3) || equalsIgnoringCase(component, u"LPT", 3);
  return numbered && isDeviceDigit(component[3]);
}

// Whether the name could lead outside the target directory: a ".."
// component (either slash separating), which climbs out, or a ':' anywhere,
// which could name a drive ("C:\x") or an alternate data stream of a file
// ("x:stream"), or a component that is a reserved device name, which names
// a device instead of a file below the target directory. Nothing else in a
// name is checked.
static bool nameIsUnsafe(const wchar_t* name) {
  if (wcschr(name, L':') != nullptr) return true;
  const wchar_t* component = name;
  for (;;) {
    const wchar_t* end = component;
    while (*end != L'\0' && !isSeparator(*end)) ++end;
    if (end - component == 2 && component[0] == L'.' && component[1] == L'.') return true;
    if (isDeviceName(component, end)) return true;
    if (*end == L'\0') return false;
    component = end + 1;
  }
}

// targetPath = target directory, one backslash, the name.
static void buildTargetPath() {
  wchar_t* path = launcherState.targetPath;
  path[0] = L'\0';
  appendBoundedText(path, kPathCapacity, launcherState.targetDirectory);
  appendBoundedText(path, kPathCapacity, L"\\");
  appendBoundedText(path, kPathCapacity, launcherState.entryName);
}

// The first entry is the program to start. Its path must fit the smaller
// buffer of firstEntryPath; one that does not ends the process like every
// other text that overflows its buffer, before its file exists.
static void rememberFirstEntryPath() {
  if (launcherState.firstEntryPath[0] != L'\0') return;
  appendBoundedText(launcherState.firstEntryPath, kFirstEntryPathCapacity, launcherState.targetPath);
}

static uint64_t readEntrySize() {
  unsigned char bytes[8];
  readExact(bytes, sizeof bytes);
  uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | bytes[i];
  return size;
}

bool readEntryHeader(uint64_t* size) {
  readEntryName();
  if (launcherState.entryName[0] == L'\0') return false;
  if (nameIsUnsafe(launcherState.entryName)) fatalError(kMessageDecodeFailed);
  buildTargetPath();
  rememberFirstEntryPath();
  *size = readEntrySize();
  return true;
}

void reportOpenFailure(const wchar_t* path) {
  fprintf(stderr, kMessageOpenFailedFormat, path);
  exit(2);
}

void reportWriteFailure(uint32_t error) {
  printSystemError(kMessageUnpackFailed, error);
  exit(2);
}

static PlatformHandle openEntryFile() {
  PlatformHandle file = platformCreateFileForWriting(launcherState.targetPath);
  if (file == kPlatformInvalidHandle) reportOpenFailure(launcherState.targetPath);
  return file;
}

// Copies the entry's data into the open file. False, with chunks left
// unwritten, once the halt of a console event is raised.
static bool copyEntryData(PlatformHandle file, uint64_t size) {
  while (size != 0) {
    if (launchHaltRequested()) return false;
    uint32_t chunk = size < kWriteBufferSize ? static_cast<uint32_t>(size) : kWriteBufferSize;
    readExact(launcherState.writeBuffer, chunk);
    uint32_t error = platformWriteFile(file, launcherState.writeBuffer, chunk);
    if (error != 0) reportWriteFailure(error);
    size -= chunk;
  }
  return true;
}

// Every entry up to the end marker, then the rest of its frame. False as
// soon as the halt is raised: between two entries, or between two chunks of
// one, whose file is closed first.
static bool extractUntilTheEndMarker() {
  for (;;) {
    if (launchHaltRequested()) return false;
    uint64_t size = 0;
    if (!readEntryHeader(&size)) {
      finishPayloadFrame();
      return true;
    }
    if (launchHaltRequested()) return false;
    createContainingDirectory();
    PlatformHandle file = openEntryFile();
    bool complete = copyEntryData(file, size);
    platformCloseHandle(file);
    if (!complete) return false;
  }
}

// The whole extraction is one step of the main thread (shared/launch_halt.h):
// a console event's clean-up waits for it to close its file and end.
bool extractEntries() {
  if (!launchHaltBeginStep()) return false;
  bool complete = extractUntilTheEndMarker();
  launchHaltEndStep();
  return complete;
}
