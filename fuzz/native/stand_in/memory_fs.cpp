// The in-memory file system and the platform adapters of the concerns
// "files", "directories" and "private directory" over it. See memory_fs.h.
#include "memory_fs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/platform/directories.h"
#include "launcher/platform/confined_files.h"
#include "launcher/platform/files.h"
#include "launcher/platform/handle_identity.h"
#include "launcher/platform/name_comparison.h"
#include "launcher/platform/private_directory.h"
#include "launcher/platform/win32_values.h"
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
  kErrorDirectory = 267,
  kErrorFileNotFound = 2,
};

// What resolve makes of a path. With `absolute` false the path was not of the drive form, and the
// other fields keep their defaults, `components` empty; callers test it first.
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
  // Runs parallel to `opens`: the same index belongs to the same open. The key stays empty for an
  // open that failed.
  std::vector<std::u16string> openKeys;  // per open record
  uint64_t diskCapacity = 0;
  // The sum of the sizes in `files`: platformWriteFile adds to both, platformEmptyFile takes from
  // both.
  uint64_t diskUsed = 0;
  bool diskFull = false;
  uint32_t directoryCreations = 0;
  std::u16string targetPath;  // as given to reset
  // Directory handles: what each is open on (its key and its path as the
  // launcher spelt it), and whether it still is.
  struct DirectoryHandle {
    std::u16string key;
    std::u16string path;
    bool open;
  };
  std::vector<DirectoryHandle> directoryHandles;
  // Filled by numberNew, which counts from 1. A key without an entry, such as an ancestor that
  // reset puts in place, reads as 0 in platformHandleFileNumber.
  std::map<std::u16string, uint64_t> numbers;
  uint64_t lastNumber = 0;
};

State state;

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// Folds a-z only; accented and other letters keep their case, so names that differ in those stay
// different entries.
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

// Cuts at the first '.', so an extension does not hide the name: "nul .txt" gives "nul ", then
// "nul", then "NUL", a device. "COM10" is none, because only four-unit COM and LPT names count.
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
  // A path that is not a letter, ':' and a separator comes back with `absolute` false. Otherwise
  // "c:/a//b./../d. " splits into "a", "b.", ".." and "d. "; the end is trimmed to "d", "b."
  // becomes "B", ".." removes it, and the components are "C:", "A", "D".
  Resolved r;
  if (path.size() < 3 || path[1] != u':' || !isSeparator(path[2])) return r;
  char16_t drive = foldUpper(path[0]);
  if (drive < u'A' || drive > u'Z') return r;
  r.absolute = true;
  r.components.push_back(std::u16string{drive, u':'});
  std::vector<std::u16string> segments;
  std::u16string current;
  // The loop goes one past the last unit so that a final component with no separator after it is
  // stored too. An empty `current` is dropped, which is how doubled separators collapse.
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
    // Takes off exactly one period: "a." becomes "a", while "a.." stays as it is because the unit
    // before the last is a period too.
    if (segment.size() >= 2 && segment.back() == u'.' && segment[segment.size() - 2] != u'.') {
      segment.pop_back();
    }
    // The flags describe the whole path: they stay set even if a later ".." removes the component
    // that raised them.
    for (char16_t unit : segment) {
      if (unit == u':') r.stream = true;
      if (isBadCharacter(unit)) r.badCharacter = true;
    }
    r.components.push_back(fold(segment));
  }
  // The size test keeps the drive itself from being tried as a device name.
  r.device = r.components.size() > 1 && isDeviceName(r.components.back());
  return r;
}

// Joins the first `count` components, which must not exceed their number: "C:", "A", "B" with
// count 2 gives "C:\A". Keys have no trailing separator, and a drive alone is just "C:".
std::u16string join(const std::vector<std::u16string>& components, size_t count) {
  std::u16string key;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) key += u'\\';
    key += components[i];
  }
  return key;
}

// Compares whole components, so C:\OUT2 does not start with C:\OUT as a plain text comparison
// would have it. Equal paths do start with each other.
bool startsWith(const std::vector<std::u16string>& path, const std::vector<std::u16string>& prefix) {
  if (path.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (path[i] != prefix[i]) return false;
  }
  return true;
}

// Ends the process, so that the fuzzer records the input. Callers rely on its not returning: they
// use the index or pointer they have just tested without a further branch.
[[noreturn]] void violation(const char* what, const std::u16string& path) {
  std::fprintf(stderr, "\n*** escape from the target directory: %s: '%s'\n", what,
               utf8FromUnits(path.c_str()).c_str());
  std::abort();
}

// Reads up to the terminating null as 16-bit units, which needs a two-byte wchar_t.
std::u16string unitsOf(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// A drive alone has no parent and gives false. A path directly below the target's drive succeeds,
// because reset records the drive as a directory.
bool parentIsDirectory(const Resolved& r) {
  if (r.components.size() < 2) return false;
  return state.directories.count(join(r.components, r.components.size() - 1)) != 0;
}

// File handles count up from 0x10000 and directory handles from 0x40000000. The distance keeps the
// two kinds apart, so that one platform call can take either and find out which it has.
PlatformHandle handleOf(size_t openIndex) {
  return reinterpret_cast<PlatformHandle>(static_cast<intptr_t>(0x10000 + openIndex));
}

// Gives SIZE_MAX for whatever is not an open file handle: a value below the base, a directory
// handle (its index lies far beyond `opens`), a failed open or a closed one.
size_t openIndexOf(PlatformHandle handle) {
  intptr_t value = reinterpret_cast<intptr_t>(handle) - 0x10000;
  if (value < 0 || static_cast<size_t>(value) >= state.opens.size()) return SIZE_MAX;
  const OpenRecord& record = state.opens[value];
  if (!record.succeeded || record.closed) return SIZE_MAX;
  return static_cast<size_t>(value);
}

}  // namespace

// Must run before any other call, and again for each new run; it forgets all earlier handles. The
// target's ancestors exist afterwards but not the target itself: for C:\a\out the directories are
// "C:" and "C:\A", and creating "C:\A\OUT" is left to the code under test.
void reset(const std::u16string& targetDirectory, uint64_t diskCapacity) {
  state = State{};
  state.diskCapacity = diskCapacity;
  Resolved r = resolve(targetDirectory);
  if (!r.absolute || r.components.size() < 2) {
    std::fputs("memfs: the target directory must be an absolute path below a drive\n", stderr);
    std::abort();
  }
  state.target = r.components;
  // Kept unresolved because keyOf matches it against paths in the caller's own spelling.
  state.targetPath = targetDirectory;
  for (size_t count = 1; count < r.components.size(); ++count) {
    state.directories[join(r.components, count)] = true;
  }
}

// The references returned here and by files() look into the live state, so what they show changes
// with later platform calls and with reset.
const std::vector<OpenRecord>& opens() { return state.opens; }
uint32_t directoryCreations() { return state.directoryCreations; }
bool diskFull() { return state.diskFull; }
const std::map<std::u16string, FileState>& files() { return state.files; }

// Counts file and directory handles that were given out and not closed; failed opens do not count.
uint32_t openHandles() {
  uint32_t count = 0;
  for (const OpenRecord& record : state.opens) count += record.succeeded && !record.closed;
  for (const State::DirectoryHandle& directory : state.directoryHandles) count += directory.open;
  return count;
}

// Below the target directory, names are made one component at a time in a
// directory handle, as the system's own calls take them: only '\'
// separates, nothing is trimmed or evaluated, letter case (A-Z) aside.
std::u16string keyOf(const std::u16string& path) {
  // With the target C:\out, the path "c:\OUT\a." has the key "C:\OUT\A.", its period kept. A path
  // that does not begin with the target's spelling goes through resolve and would lose that
  // period. One that is not absolute yields an empty key.
  std::u16string prefix = fold(state.targetPath) + u"\\";
  if (fold(path).compare(0, prefix.size(), prefix) == 0) {
    return join(state.target, state.target.size()) + u"\\" + fold(path.substr(prefix.size()));
  }
  Resolved r = resolve(path);
  return join(r.components, r.components.size());
}

bool sameEntryPath(const std::u16string& a, const std::u16string& b) { return fold(a) == fold(b); }

// Leaves *found untouched when there is no such file.
bool lookupFile(const std::u16string& path, FileState* found) {
  auto it = state.files.find(keyOf(path));
  if (it == state.files.end()) return false;
  *found = it->second;
  return true;
}

// The names that a handle-relative call turns down. Reserved device names are not among them;
// platformCreateDirectory, which takes full paths, does deny those.
bool isRefusedComponent(const std::u16string& component) {
  if (component.empty() || component == u"." || component == u"..") return true;
  for (char16_t unit : component) {
    if (unit == u'/' || unit == u':' || isBadCharacter(unit)) return true;
  }
  return false;
}

// Tells whether the state holds a reason for an open of `path` to fail: it is not below the
// target, a directory stands there, a component is refused, or a file stands where a directory is
// needed. False means that none of these applies. A full disk is not considered.
bool openFailureIsExplained(const std::u16string& path) {
  std::u16string key = keyOf(path);
  std::u16string targetKey = join(state.target, state.target.size());
  if (key.compare(0, targetKey.size() + 1, targetKey + u"\\") != 0) return true;
  if (state.directories.count(key) != 0) return true;
  std::u16string rest = key.substr(targetKey.size() + 1);
  // For the key C:\OUT\A\B under the target C:\OUT, `walked` becomes "C:\OUT\A", which must not be
  // a file, and then "C:\OUT\A\B", the end.
  std::u16string walked = targetKey;
  for (size_t start = 0;;) {
    size_t end = rest.find(u'\\', start);
    std::u16string component = rest.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (isRefusedComponent(component)) return true;
    walked += u"\\" + component;
    // Comes before the look into `files` because a file at the full path itself is no obstacle: it
    // can be opened again.
    if (end == std::u16string::npos) return false;
    if (state.files.count(walked) != 0) return true;
    start = end + 1;
  }
}

// Takes the running hash and returns it advanced, so hashing a file chunk by chunk from kFnvStart
// gives the same value as hashing it in one go. The multiplication wraps modulo 2^64, as unsigned
// arithmetic defines.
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

// ---- launcher/platform/directories.h ------------------------------------------------

uint32_t platformCreateDirectory(const wchar_t* path) {
  // Counts attempts, so a call that fails below is counted as well.
  ++state.directoryCreations;
  std::u16string text = unitsOf(path);
  Resolved r = resolve(text);
  if (!r.absolute) return kErrorInvalidName;
  // The two escape checks come before the remaining error returns: a path that is outside and also
  // has a bad character ends the run instead of passing as an ordinary refusal.
  if (r.stream) violation("directory creation names a stream", text);
  // Making the target directory's own ancestors is allowed: the walk up from
  // an entry's path stops at the first one that exists.
  if (!startsWith(r.components, state.target) && !startsWith(state.target, r.components)) {
    violation("directory created outside", text);
  }
  if (r.badCharacter) return kErrorInvalidName;
  std::u16string key = join(r.components, r.components.size());
  // Files and directories share one set of names, so either kind blocks the creation.
  if (state.directories.count(key) != 0 || state.files.count(key) != 0) return kErrorAlreadyExists;
  if (r.device) return kErrorAccessDenied;
  if (!parentIsDirectory(r)) return kErrorPathNotFound;
  state.directories[key] = true;
  return 0;
}

// ---- launcher/platform/confined_files.h, launcher/platform/private_directory.h ----------------

namespace {

PlatformHandle directoryHandleOf(size_t index) {
  return reinterpret_cast<PlatformHandle>(static_cast<intptr_t>(0x40000000 + index));
}

}  // namespace

// Null for a handle that is no open directory handle.
static State::DirectoryHandle* directoryOf(PlatformHandle handle) {
  // A file handle lies below the directory base and gives a negative value here, hence null. That
  // lets the calls that take both kinds try this first and openIndexOf second.
  intptr_t value = reinterpret_cast<intptr_t>(handle) - 0x40000000;
  if (value < 0 || static_cast<size_t>(value) >= state.directoryHandles.size()) return nullptr;
  State::DirectoryHandle& directory = state.directoryHandles[value];
  return directory.open ? &directory : nullptr;
}

namespace {

PlatformHandle newDirectoryHandle(const std::u16string& key, const std::u16string& path) {
  state.directoryHandles.push_back(State::DirectoryHandle{key, path, true});
  return directoryHandleOf(state.directoryHandles.size() - 1);
}

// The reference points into `directoryHandles` and may dangle once newDirectoryHandle appends.
// Callers therefore read in.path only while building the argument of that call, not after it.
State::DirectoryHandle& parentOf(PlatformHandle parent) {
  State::DirectoryHandle* directory = directoryOf(parent);
  if (directory == nullptr) violation("a name made in a handle that is no open directory", u"");
  return *directory;
}

// Takes `length` units and does not look for a terminator, so the name may be a slice of a longer
// path.
std::u16string componentOf(const wchar_t* name, uint32_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(name), length);
}

// Strictly below: under the target C:\OUT, "C:\OUT\A" passes, while "C:\OUT" itself and "C:\OUT2"
// do not.
bool isBelowTarget(const std::u16string& key) {
  std::u16string targetKey = join(state.target, state.target.size());
  return key.size() > targetKey.size() + 1 && key.compare(0, targetKey.size() + 1, targetKey + u"\\") == 0;
}

// The test for parent handles, where the target itself must pass because entries are made directly
// in it.
bool isTargetOrBelow(const std::u16string& key) {
  return key == join(state.target, state.target.size()) || isBelowTarget(key);
}

// A new directory or file under `key`: its number.
void numberNew(const std::u16string& key) { state.numbers[key] = ++state.lastNumber; }

}  // namespace

uint32_t platformOpenDirectory(const wchar_t* path, PlatformHandle* directory) {
  std::u16string text = unitsOf(path);
  Resolved r = resolve(text);
  if (!r.absolute) return kErrorInvalidName;
  std::u16string key = join(r.components, r.components.size());
  // A drive alone opens without a lookup, so the root of a drive that reset did not record opens
  // too. Opening is not confined to the target, since the walk down to it starts above it.
  if (r.components.size() > 1 && state.directories.count(key) == 0) return kErrorPathNotFound;
  *directory = newDirectoryHandle(key, text);
  return 0;
}

// Only the target directory itself is ever made this way, and only where
// nothing stands under its name.
uint32_t platformCreatePrivateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                          PlatformHandle* directory) {
  ++state.directoryCreations;
  State::DirectoryHandle& in = parentOf(parent);
  std::u16string component = componentOf(name, length);
  std::u16string key = in.key + u"\\" + fold(component);
  // The key joins the parent's key and the folded name, so "Out" in C:\A matches the target
  // C:\A\OUT. Anything else ends the run, even if it exists already.
  if (key != join(state.target, state.target.size())) violation("private directory other than the target", key);
  if (state.directories.count(key) != 0 || state.files.count(key) != 0) return kErrorAlreadyExists;
  state.directories[key] = true;
  numberNew(key);
  *directory = newDirectoryHandle(key, in.path + u"\\" + component);
  return 0;
}

uint32_t platformCreateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                   PlatformHandle* directory) {
  ++state.directoryCreations;
  State::DirectoryHandle& in = parentOf(parent);
  // A parent outside the target ends the run, while a refused name further down is only an error
  // code that the caller has to handle.
  if (!isTargetOrBelow(in.key)) violation("directory created outside", in.key);
  std::u16string component = componentOf(name, length);
  if (isRefusedComponent(component)) return kErrorInvalidName;
  std::u16string key = in.key + u"\\" + fold(component);
  if (state.directories.count(key) != 0 || state.files.count(key) != 0) return kErrorAlreadyExists;
  // The parent needs no existence check: its handle is open, and directories leave the state only
  // through reset.
  state.directories[key] = true;
  numberNew(key);
  *directory = newDirectoryHandle(key, in.path + u"\\" + component);
  return 0;
}

uint32_t platformOpenDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                 PlatformHandle* directory) {
  State::DirectoryHandle& in = parentOf(parent);
  std::u16string component = componentOf(name, length);
  if (isRefusedComponent(component)) return kErrorInvalidName;
  std::u16string key = in.key + u"\\" + fold(component);
  // The same error covers a name that is absent and one that belongs to a file.
  if (state.directories.count(key) == 0) return kErrorDirectory;
  *directory = newDirectoryHandle(key, in.path + u"\\" + component);
  return 0;
}

namespace {

// One open record per entry: a creation that finds the name taken leaves
// the record to the reopening that follows.
uint32_t openFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, bool create, PlatformHandle* file) {
  State::DirectoryHandle& in = parentOf(parent);
  if (!isTargetOrBelow(in.key)) violation("file opened outside", in.key);
  std::u16string component = componentOf(name, length);
  std::u16string key = in.key + u"\\" + fold(component);
  bool taken = state.files.count(key) != 0 || state.directories.count(key) != 0;
  // Creating "a.txt" when it exists returns here without a record; the platformOpenFileIn that
  // follows adds the only one. A refused name goes on, so that its failure is recorded.
  if (create && taken && !isRefusedComponent(component)) return kErrorAlreadyExists;
  state.opens.push_back(OpenRecord{});
  OpenRecord& record = state.opens.back();
  record.path = in.path + u"\\" + component;
  // Added together with the record, before any return below, so that both vectors keep the same
  // length and one index serves both.
  state.openKeys.push_back(std::u16string());
  if (isRefusedComponent(component)) return kErrorInvalidName;
  if (state.directories.count(key) != 0) return create ? kErrorAlreadyExists : kErrorAccessDenied;
  if (!create && state.files.count(key) == 0) return kErrorFileNotFound;
  if (create) {
    state.files[key] = FileState{0, kFnvStart};
    numberNew(key);
  }
  // Set only after every check has passed; openIndexOf accepts no record without it.
  record.succeeded = true;
  // What this handle writes is tallied from zero, while an existing file keeps its contents and
  // hash on opening until platformEmptyFile clears them.
  record.written = FileState{0, kFnvStart};
  state.openKeys.back() = key;
  *file = handleOf(state.opens.size() - 1);
  return 0;
}

}  // namespace

uint32_t platformCreateFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  return openFileIn(parent, name, length, true, file);
}

uint32_t platformOpenFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  return openFileIn(parent, name, length, false, file);
}

// Gives the file's space back before its size is reset: with 300 bytes used and a file of 100, 200
// remain in use. The other order would subtract zero.
uint32_t platformEmptyFile(PlatformHandle handle) {
  size_t index = openIndexOf(handle);
  if (index == SIZE_MAX) violation("a file emptied through a handle that is not open", u"");
  FileState& file = state.files[state.openKeys[index]];
  state.diskUsed -= file.size;
  file = FileState{0, kFnvStart};
  return 0;
}

uint32_t platformHandleFileNumber(PlatformHandle handle, uint64_t* number) {
  if (State::DirectoryHandle* directory = directoryOf(handle)) {
    *number = state.numbers[directory->key];
    return 0;
  }
  size_t index = openIndexOf(handle);
  if (index == SIZE_MAX) violation("a number asked of a handle that is not open", u"");
  *number = state.numbers[state.openKeys[index]];
  return 0;
}

// ---- launcher/platform/handle_identity.h, launcher/platform/name_comparison.h ----------------

uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes) {
  if (directoryOf(handle) != nullptr) {
    *attributes = kPlatformAttributeDirectory;
    return 0;
  }
  if (openIndexOf(handle) == SIZE_MAX) violation("attributes asked of a handle that is not open", u"");
  *attributes = 0x80;  // FILE_ATTRIBUTE_NORMAL
  return 0;
}

// "\\?\" and the object's key: the stand-in has no links.
uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath) {
  // The path is made from the folded key, so a file created as a.txt in C:\out reports
  // \\?\C:\OUT\A.TXT. A comparison with the caller's spelling has to ignore case.
  std::u16string key;
  if (State::DirectoryHandle* directory = directoryOf(handle)) {
    key = directory->key;
  } else {
    size_t index = openIndexOf(handle);
    if (index == SIZE_MAX) violation("a final path asked of a handle that is not open", u"");
    key = state.openKeys[index];
  }
  std::u16string text = u"\\\\?\\" + key;
  // The extra unit is the terminator, which the copy below includes. On this error the buffer is
  // left untouched.
  if (text.size() + 1 > kPlatformFinalPathCapacity) return 122;  // ERROR_INSUFFICIENT_BUFFER
  memcpy(finalPath, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return 0;
}

bool platformSameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
  return fold(unitsOf(a)) == fold(unitsOf(b));
}

// ---- launcher/platform/files.h ------------------------------------------------------

uint32_t platformWriteFile(PlatformHandle handle, const void* bytes, uint32_t length) {
  // Appends to the file: handles have no position. Misuse, such as a closed handle or a chunk of a
  // forbidden length, ends the run; a full disk is an error the caller must cope with.
  size_t index = openIndexOf(handle);
  if (index == SIZE_MAX) violation("write through a handle that is not open", u"");
  if (length == 0 || length > 32768) violation("write of a chunk outside 1..32768 bytes", state.opens[index].path);
  OpenRecord& record = state.opens[index];
  // A chunk is written whole or not at all. With a capacity of 100 and 90 in use, 20 bytes fail
  // and leave 90 in use, and a later chunk of 10 still fits; diskFull stays set regardless.
  if (state.diskUsed + length > state.diskCapacity) {
    state.diskFull = true;
    record.writeFailed = true;
    return kErrorDiskFull;
  }
  FileState& file = state.files[state.openKeys[index]];
  file.hash = fnv1a(file.hash, bytes, length);
  file.size += length;
  // Kept apart from the file's own hash and size, which also cover bytes written through earlier
  // handles.
  record.written.hash = fnv1a(record.written.hash, bytes, length);
  record.written.size += length;
  record.writeLengths.push_back(length);
  state.diskUsed += length;
  return 0;
}

// Takes both kinds of handle. A second close finds neither an open directory nor an open file and
// ends the run. The record itself stays, so opens() can still be examined afterwards.
void platformCloseHandle(PlatformHandle handle) {
  if (State::DirectoryHandle* directory = directoryOf(handle)) {
    directory->open = false;
    return;
  }
  size_t index = openIndexOf(handle);
  if (index == SIZE_MAX) violation("close of a handle that is not open", u"");
  state.opens[index].closed = true;
}
