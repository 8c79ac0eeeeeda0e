// The in-memory file system and the platform adapters of the concerns
// "files", "directories" and "private directory" over it. See memory_fs.h.
#include "memory_fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/private_directory.h"
#include "run_control.h"

namespace memfs {
namespace {

// Win32 error codes that the stand-in reports.
enum : uint32_t {
  kErrorAccessDenied = 5,
  kErrorPathNotFound = 3,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorAlreadyExists = 183,
};

struct Resolved {
  bool absolute = false;  // "X:\..." or "X:/..."
  bool stream = false;    // a ':' after the drive
  bool badCharacter = false;
  bool device = false;    // the last component is a reserved device name
  std::vector<std::u16string> components;  // folded; [0] is the drive
};

struct State {
  std::vector<std::u16string> target;  // components of the target directory
  std::map<std::u16string, bool> directories;  // key -> true
  std::map<std::u16string, FileState> files;
  std::vector<OpenRecord> opens;
  std::vector<std::u16string> openKeys;  // per open record
  uint64_t diskCapacity = 0;
  uint64_t diskUsed = 0;
  bool diskFull = false;
  uint32_t directoryCreations = 0;
};

State state;

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

char16_t foldUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

std::u16string fold(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& unit : out) unit = foldUpper(unit);
  return out;
}

bool isBadCharacter(char16_t unit) {
  return unit < 0x20 || unit == u'<' || unit == u'>' || unit == u'"' || unit == u'|' ||
         unit == u'?' || unit == u'*';
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (also with the superscript digits
// 1, 2, 3), CONIN$, CONOUT$: the part before
// the first '.', trailing spaces removed, compared without letter case.
}  // namespace

bool isDeviceName(const std::u16string& component) {
  std::u16string base = component.substr(0, component.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  base = fold(base);
  if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL" ||
      base == u"CONIN$" || base == u"CONOUT$") {
    return true;
  }
  return base.size() == 4 && (base.compare(0, 3, u"COM") == 0 || base.compare(0, 3, u"LPT") == 0) &&
         ((base[3] >= u'1' && base[3] <= u'9') || base[3] == 0xB9 || base[3] == 0xB2 || base[3] == 0xB3);
}

namespace {

// Win32's full-path rules: separators collapse; a component that ends in
// one period loses it; the path's end loses its trailing periods and spaces
// (unless it ends in a separator); "." and ".." are evaluated, the latter
// also when trimming made it, and never above the drive.
Resolved resolve(const std::u16string& path) {
  Resolved r;
  if (path.size() < 3 || path[1] != u':' || !isSeparator(path[2])) return r;
  char16_t drive = foldUpper(path[0]);
  if (drive < u'A' || drive > u'Z') return r;
  r.absolute = true;
  r.components.push_back(std::u16string{drive, u':'});
  std::vector<std::u16string> segments;
  std::u16string current;
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (!current.empty()) segments.push_back(current);
      current.clear();
    } else {
      current += path[i];
    }
  }
  bool endsInSeparator = isSeparator(path.back());
  if (!endsInSeparator && !segments.empty()) {
    std::u16string& last = segments.back();
    while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) last.pop_back();
    if (last.empty()) segments.pop_back();
  }
  for (std::u16string segment : segments) {
    if (segment == u".") continue;
    if (segment == u"..") {
      if (r.components.size() > 1) r.components.pop_back();
      continue;
    }
    if (segment.size() >= 2 && segment.back() == u'.' && segment[segment.size() - 2] != u'.') {
      segment.pop_back();
    }
    for (char16_t unit : segment) {
      if (unit == u':') r.stream = true;
      if (isBadCharacter(unit)) r.badCharacter = true;
    }
    r.components.push_back(fold(segment));
  }
  r.device = r.components.size() > 1 && isDeviceName(r.components.back());
  return r;
}

std::u16string join(const std::vector<std::u16string>& components, size_t count) {
  std::u16string key;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) key += u'\\';
    key += components[i];
  }
  return key;
}

bool startsWith(const std::vector<std::u16string>& path, const std::vector<std::u16string>& prefix) {
  if (path.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (path[i] != prefix[i]) return false;
  }
  return true;
}

// KESTAV_FUZZ_TOLERATE=device lets a run go on past a file opened on a
// device name (taken as a plain file then), to look for further faults
// while a known one is still unfixed.
bool tolerated(const char* kind) {
  const char* list = std::getenv("KESTAV_FUZZ_TOLERATE");
  return list != nullptr && std::strstr(list, kind) != nullptr;
}

[[noreturn]] void violation(const char* what, const std::u16string& path) {
  std::fprintf(stderr, "\n*** escape from the target directory: %s: '%s'\n", what,
               utf8FromUnits(path.c_str()).c_str());
  std::abort();
}

std::u16string unitsOf(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

bool parentIsDirectory(const Resolved& r) {
  if (r.components.size() < 2) return false;
  return state.directories.count(join(r.components, r.components.size() - 1)) != 0;
}

PlatformHandle handleOf(size_t openIndex) {
  return reinterpret_cast<PlatformHandle>(static_cast<intptr_t>(0x10000 + openIndex));
}

size_t openIndexOf(PlatformHandle handle) {
  intptr_t value = reinterpret_cast<intptr_t>(handle) - 0x10000;
  if (value < 0 || static_cast<size_t>(value) >= state.opens.size()) return SIZE_MAX;
  const OpenRecord& record = state.opens[value];
  if (!record.succeeded || record.closed) return SIZE_MAX;
  return static_cast<size_t>(value);
}

}  // namespace

void reset(const std::u16string& targetDirectory, uint64_t diskCapacity) {
  state = State{};
  state.diskCapacity = diskCapacity;
  Resolved r = resolve(targetDirectory);
  if (!r.absolute || r.components.size() < 2) {
    std::fputs("memfs: the target directory must be an absolute path below a drive\n", stderr);
    std::abort();
  }
  state.target = r.components;
  for (size_t count = 1; count < r.components.size(); ++count) {
    state.directories[join(r.components, count)] = true;
  }
}

const std::vector<OpenRecord>& opens() { return state.opens; }
uint32_t directoryCreations() { return state.directoryCreations; }
bool diskFull() { return state.diskFull; }
const std::map<std::u16string, FileState>& files() { return state.files; }

uint32_t openHandles() {
  uint32_t count = 0;
  for (const OpenRecord& record : state.opens) count += record.succeeded && !record.closed;
  return count;
}

std::u16string keyOf(const std::u16string& path) {
  Resolved r = resolve(path);
  return join(r.components, r.components.size());
}

bool lookupFile(const std::u16string& path, FileState* found) {
  auto it = state.files.find(keyOf(path));
  if (it == state.files.end()) return false;
  *found = it->second;
  return true;
}

bool openFailureIsExplained(const std::u16string& path) {
  if (path.find(u'/') != std::u16string::npos) return true;
  Resolved r = resolve(path);
  if (!r.absolute || r.badCharacter) return true;
  if (state.directories.count(join(r.components, r.components.size())) != 0) return true;
  for (size_t count = state.target.size() + 1; count < r.components.size(); ++count) {
    if (state.files.count(join(r.components, count)) != 0) return true;
    if (isDeviceName(r.components[count - 1])) return true;
  }
  size_t segmentEnd = path.rfind(u'\\');
  for (size_t i = 0; i < segmentEnd; ++i) {
    bool endsSegment = path[i + 1] == u'\\';
    if (endsSegment && (path[i] == u' ' || path[i] == u'.')) return true;
  }
  return false;
}

uint64_t fnv1a(uint64_t hash, const void* bytes, size_t length) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) {
    hash ^= next[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace memfs

using namespace memfs;

// ---- platform/directories.h ------------------------------------------------

uint32_t platformCreateDirectory(const wchar_t* path) {
  ++state.directoryCreations;
  std::u16string text = unitsOf(path);
  Resolved r = resolve(text);
  if (!r.absolute) return kErrorInvalidName;
  if (r.stream) violation("directory creation names a stream", text);
  // Making the target directory's own ancestors is allowed: the walk up from
  // an entry's path stops at the first one that exists.
  if (!startsWith(r.components, state.target) && !startsWith(state.target, r.components)) {
    violation("directory created outside", text);
  }
  if (r.badCharacter) return kErrorInvalidName;
  std::u16string key = join(r.components, r.components.size());
  if (state.directories.count(key) != 0 || state.files.count(key) != 0) return kErrorAlreadyExists;
  if (r.device) return kErrorAccessDenied;
  if (!parentIsDirectory(r)) return kErrorPathNotFound;
  state.directories[key] = true;
  return 0;
}

// ---- platform/private_directory.h ------------------------------------------

// Only the target directory itself is ever made this way, and only where
// nothing stands under its name.
uint32_t platformCreatePrivateDirectory(const wchar_t* path) {
  ++state.directoryCreations;
  std::u16string text = unitsOf(path);
  Resolved r = resolve(text);
  if (!r.absolute) return kErrorInvalidName;
  if (r.components != state.target) violation("private directory other than the target", text);
  std::u16string key = join(r.components, r.components.size());
  if (state.directories.count(key) != 0 || state.files.count(key) != 0) return kErrorAlreadyExists;
  if (!parentIsDirectory(r)) return kErrorPathNotFound;
  state.directories[key] = true;
  return 0;
}

// ---- platform/files.h ------------------------------------------------------

PlatformHandle platformCreateFileForWriting(const wchar_t* path) {
  std::u16string text = unitsOf(path);
  Resolved r = resolve(text);
  state.opens.push_back(OpenRecord{});
  OpenRecord& record = state.opens.back();
  record.path = text;
  state.openKeys.push_back(std::u16string());
  if (!r.absolute) return kPlatformInvalidHandle;
  if (r.stream) violation("file opened on a stream", text);
  if (r.device && !tolerated("device")) violation("file opened on a device", text);
  // The target directory itself is not outside ("." or a trailing
  // separator lead there); the open then fails on the directory.
  if (!startsWith(r.components, state.target)) violation("file opened outside", text);
  if (r.badCharacter) return kPlatformInvalidHandle;
  std::u16string key = join(r.components, r.components.size());
  if (state.directories.count(key) != 0) return kPlatformInvalidHandle;
  if (!parentIsDirectory(r)) return kPlatformInvalidHandle;
  // CREATE_ALWAYS: created, or truncated to 0.
  FileState& file = state.files[key];
  state.diskUsed -= file.size;
  file = FileState{0, kFnvStart};
  record.succeeded = true;
  record.written = FileState{0, kFnvStart};
  state.openKeys.back() = key;
  return handleOf(state.opens.size() - 1);
}

uint32_t platformWriteFile(PlatformHandle handle, const void* bytes, uint32_t length) {
  size_t index = openIndexOf(handle);
  if (index == SIZE_MAX) violation("write through a handle that is not open", u"");
  if (length == 0 || length > 32768) violation("write of a chunk outside 1..32768 bytes", state.opens[index].path);
  OpenRecord& record = state.opens[index];
  if (state.diskUsed + length > state.diskCapacity) {
    state.diskFull = true;
    record.writeFailed = true;
    return kErrorDiskFull;
  }
  FileState& file = state.files[state.openKeys[index]];
  file.hash = fnv1a(file.hash, bytes, length);
  file.size += length;
  record.written.hash = fnv1a(record.written.hash, bytes, length);
  record.written.size += length;
  record.writeLengths.push_back(length);
  state.diskUsed += length;
  return 0;
}

void platformCloseHandle(PlatformHandle handle) {
  size_t index = openIndexOf(handle);
  if (index == SIZE_MAX) violation("close of a handle that is not open", u"");
  state.opens[index].closed = true;
}
