#include "launcher/cache/completion_record.h"

#include <stdlib.h>
#include <string.h>

#include "launcher/cache/cache_paths.h"
#include "launcher/cache/completion_head.h"
#include "launcher/cache/executable_identity.h"
#include "launcher/cache/mode_record.h"
#include "launcher/cache/record_bytes.h"
#include "launcher/child/own_module_path.h"
#include "launcher/extraction/entry_names.h"
#include "launcher/extraction/extraction_tree.h"
#include "launcher/shared/bounded_text.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/platform/cache_files.h"
#include "launcher/platform/directory_listing.h"
#include "launcher/platform/files.h"
#include "launcher/platform/name_comparison.h"
#include "launcher/platform/private_directory.h"
#include "launcher/platform/text_copies.h"
#include "launcher/platform/tree_deletion.h"
#include "launcher/platform/worker_threads.h"

PlatformHandle completionRecordHold;

// ---- writing ---------------------------------------------------------------

struct ListedEntry {
  wchar_t* name;
  uint32_t kind;
  uint64_t size;
  uint64_t lastWrite;
};

// The entries of one directory, and the directories still to list
// (relative paths, heap copies) in the order they were found.
struct TreeSnapshot {
  ListedEntry* entries;
  uint32_t entryCount, entryCapacity;
  wchar_t** pending;
  uint32_t pendingCount, pendingCapacity;
};

static void* grow(void* block, uint32_t* capacity, uint32_t itemSize) {
  uint32_t wanted = *capacity < 64 ? 64 : *capacity * 2;
  void* grown = realloc(block, static_cast<size_t>(wanted) * itemSize);
  if (grown == nullptr) fatalError(kMessageAllocationFailed);
  *capacity = wanted;
  return grown;
}

static wchar_t* duplicate(const wchar_t* text) {
  wchar_t* copy = platformDuplicateText(text);
  if (copy == nullptr) fatalError(kMessageAllocationFailed);
  return copy;
}

static bool collectEntry(void* context, const PlatformListedItem& item) {
  TreeSnapshot& snapshot = *static_cast<TreeSnapshot*>(context);
  if (snapshot.entryCount == snapshot.entryCapacity) {
    snapshot.entries = static_cast<ListedEntry*>(grow(snapshot.entries, &snapshot.entryCapacity, sizeof(ListedEntry)));
  }
  bool isDirectory = (item.attributes & kPlatformAttributeDirectory) != 0;
  snapshot.entries[snapshot.entryCount++] = {duplicate(item.name),
                                             isDirectory ? kCompletionKindDirectory : kCompletionKindFile,
                                             isDirectory ? 0 : item.size, isDirectory ? 0 : item.lastWrite};
  return true;
}

static int compareEntries(const void* left, const void* right) {
  const wchar_t* a = static_cast<const ListedEntry*>(left)->name;
  const wchar_t* b = static_cast<const ListedEntry*>(right)->name;
  for (;; ++a, ++b) {
    uint16_t x = static_cast<uint16_t>(*a), y = static_cast<uint16_t>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

static void queueDirectory(TreeSnapshot& snapshot, const wchar_t* parent, const wchar_t* name) {
  if (snapshot.pendingCount == snapshot.pendingCapacity) {
    snapshot.pending = static_cast<wchar_t**>(grow(snapshot.pending, &snapshot.pendingCapacity, sizeof(wchar_t*)));
  }
  PathBuffer relative;
  joinPath(relative, parent, parent[0] == L'\0' ? L"" : L"\\", name);
  snapshot.pending[snapshot.pendingCount++] = duplicate(relative);
}

[[noreturn]] static void recordFailed(uint32_t error) { fatalSystemError(kMessageCacheRecordFailed, error); }

// Lists one directory: through the handle that the extraction still holds
// on it when it made it (nothing looked up again by path, and twice as fast
// under Wine as opening it anew), otherwise by its path.
static uint32_t listBlockDirectory(TreeSnapshot& snapshot, const wchar_t* directory, const wchar_t* relative) {
  PlatformHandle held = heldTreeDirectory(relative);
  if (held != nullptr) return platformListOpenDirectory(held, collectEntry, &snapshot);
  PathBuffer path;
  joinPath(path, directory, relative[0] == L'\0' ? L"" : L"\\", relative);
  return platformListDirectory(path, collectEntry, &snapshot);
}

// Lists one directory and appends its block: its relative path, its entry
// count and its entries sorted by name.
static void appendBlock(RecordWriter& record, TreeSnapshot& snapshot, const wchar_t* directory,
                        const wchar_t* relative) {
  snapshot.entryCount = 0;
  uint32_t error = listBlockDirectory(snapshot, directory, relative);
  if (error != 0) recordFailed(error);
  qsort(snapshot.entries, snapshot.entryCount, sizeof(ListedEntry), compareEntries);
  recordPutText(record, relative);
  recordPut32(record, snapshot.entryCount);
  for (uint32_t i = 0; i < snapshot.entryCount; ++i) {
    const ListedEntry& entry = snapshot.entries[i];
    recordPutText(record, entry.name);
    recordPut32(record, entry.kind);
    recordPut64(record, entry.size);
    recordPut64(record, entry.lastWrite);
    if (entry.kind == kCompletionKindDirectory) queueDirectory(snapshot, relative, entry.name);
    free(entry.name);
  }
}

void writeCompletionRecord(const wchar_t* directory, const wchar_t* mainName) {
  // The fixed fields, the counts patched in once the tree is listed.
  RecordWriter record = {nullptr, 0, 0};
  recordPutZeros(record, kCompletionHeaderSize);
  recordPatchBytes(record, kCompletionMagicOffset, kCompletionMagic, sizeof kCompletionMagic);
  recordPatch32(record, kCompletionVersionOffset, kCompletionVersion);
  recordPatchBytes(record, kCompletionDigestOffset, cacheMode.cacheDigest, kCacheDigestChars);
  recordPutText(record, mainName);
  // The application the directory belongs to, for the sweep of its other
  // versions and of copies that are gone (launcher/cache/sweep.h).
  recordPutText(record, recordedExecutablePath());

  TreeSnapshot snapshot = {};
  queueDirectory(snapshot, L"", L"");
  uint32_t itemCount = 0;
  for (uint32_t next = 0; next < snapshot.pendingCount; ++next) {
    appendBlock(record, snapshot, directory, snapshot.pending[next]);
    itemCount += snapshot.entryCount;
  }
  recordPatch32(record, kCompletionBlockCountOffset, snapshot.pendingCount);
  recordPatch32(record, kCompletionItemCountOffset, itemCount);
  for (uint32_t i = 0; i < snapshot.pendingCount; ++i) free(snapshot.pending[i]);
  free(snapshot.pending);
  free(snapshot.entries);

  PathBuffer path;
  completionRecordPath(path, directory);
  // Not flushed: the files the record lists are not flushed either (that
  // would cost as much again as writing them), so a flushed record could
  // only outlive their data after a power loss, and vouch for it. A record
  // lost or cut off with them is damage, and the next launch extracts
  // afresh. Under Wine the flush alone cost 110-140 ms of a first start.
  uint32_t error = platformWriteNewFile(path, record.bytes, record.size);
  free(record.bytes);
  if (error != 0) recordFailed(error);
}

// ---- checking --------------------------------------------------------------

// One listed directory's block, in place: the start of each of its items,
// which of them the listing has found, and how many; the directory's path
// as it is listed, and the final path that its files must have.
struct BlockCheck {
  const uint8_t** items;
  uint8_t* found;
  uint32_t count;
  uint32_t foundCount;
  bool sound;
  const wchar_t* listedPath;
  const wchar_t* finalPath;
};

// The index of the item called `name` among `count` items sorted by name,
// or `count` when there is none.
static uint32_t findItem(const uint8_t* const* items, uint32_t count, const wchar_t* name) {
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    RecordReader item = {items[middle], 0x7FFFFFFFu, 0, false};
    uint32_t units = 0;
    const uint8_t* text = recordGetText(item, &units);
    int order = recordCompareText(text, units, name);
    if (order == 0) return middle;
    if (order < 0) low = middle + 1;
    else high = middle;
  }
  return count;
}

// Whether the listed file `name` is itself, not a link to a file elsewhere:
// the system finds it, opened without following a link, at the path it
// has in the directory (under Wine the listing shows a Unix symbolic link
// as the plain file it leads to, with that file's size and time). A path
// too long for the buffers counts as elsewhere.
static bool fileIsItself(const BlockCheck& block, const wchar_t* name) {
  size_t nameLength = wcslen(name);
  if (wcslen(block.listedPath) + 1 + nameLength >= kPathCapacity ||
      wcslen(block.finalPath) + 1 + nameLength >= kPlatformFinalPathCapacity) {
    return false;
  }
  PathBuffer path;
  joinPath(path, block.listedPath, L"\\", name);
  wchar_t found[kPlatformFinalPathCapacity];
  if (platformEntryFinalPath(path, found) != 0) return false;
  wchar_t expected[kPlatformFinalPathCapacity];
  expected[0] = L'\0';
  appendBoundedText(expected, kPlatformFinalPathCapacity, block.finalPath);
  appendBoundedText(expected, kPlatformFinalPathCapacity, L"\\");
  appendBoundedText(expected, kPlatformFinalPathCapacity, name);
  return platformSameNameIgnoringCase(found, expected);
}

// Whether the listed file is itself, as fileIsItself tells, asked only of
// a file that something changed since its last write. A file that the
// install wrote and nothing touched since has a change time equal to its
// last-write time (the system sets both at the write); a link shows the
// times of the file it leads to, and no program of the user can give a
// file a change time in the past (under Wine the Unix ctime): a file that
// was copied, or had its times set, renamed or linked, has a later one.
// So only a link to a file last written at that same tick of the clock
// passes without the final-path test. This keeps the warm start from
// opening every file (bench/README.md, the cached mode).
static bool unchangedOrItself(const BlockCheck& block, const PlatformListedItem& listed) {
  return listed.changeTime == listed.lastWrite || fileIsItself(block, listed.name);
}

// An item listed in the directory: a recorded one must match in kind, and
// a file in size and last-write time and be no link (unchangedOrItself); a
// link or junction never matches.
// Items that the record does not list (files the application made) are
// passed over. The listing stops at the first item that does not match, and
// once every recorded item has been found: what follows can change nothing.
static bool checkListedItem(void* context, const PlatformListedItem& listed) {
  BlockCheck& block = *static_cast<BlockCheck*>(context);
  uint32_t index = findItem(block.items, block.count, listed.name);
  if (index == block.count) return true;
  RecordReader reader = {block.items[index], 0x7FFFFFFFu, 0, false};
  uint32_t units = 0;
  recordGetText(reader, &units);
  uint32_t kind = recordGet32(reader);
  uint64_t size = recordGet64(reader);
  uint64_t lastWrite = recordGet64(reader);
  bool isDirectory = (listed.attributes & kPlatformAttributeDirectory) != 0;
  bool matches = (listed.attributes & kPlatformAttributeReparsePoint) == 0 &&
                 (kind == kCompletionKindDirectory
                      ? isDirectory
                      : !isDirectory && listed.size == size && listed.lastWrite == lastWrite &&
                            unchangedOrItself(block, listed));
  if (!matches) {
    block.sound = false;
    return false;
  }
  if (block.found[index] == 0) {
    block.found[index] = 1;
    ++block.foundCount;
  }
  return block.foundCount < block.count;
}

// Where one listed directory's block lies in the record: its relative path
// in place, and its items' range in the record's item arrays.
struct BlockPlace {
  const uint8_t* relative;
  uint32_t relativeUnits;
  uint32_t firstItem;
  uint32_t count;
};

// Whether the text in place is a name of the record's rule
// (completionNameIsConfined); an item's name is one component, not empty.
static bool confinedText(const uint8_t* text, uint32_t units, bool isItem) {
  PathBuffer name;
  if (!recordCopyText(text, units, name, kPathCapacity)) return false;
  if (isItem && (name[0] == L'\0' || wcspbrk(name, L"\\/") != nullptr)) return false;
  return completionNameIsConfined(name);
}

// Reads one block's place and its items' starts (the reader's bounds
// checked). False for a block that does not fit the record or whose names
// break the record's rule.
static bool readBlock(RecordReader& reader, BlockPlace& place, const uint8_t** items, uint32_t itemsLeft) {
  place.relative = recordGetText(reader, &place.relativeUnits);
  place.count = recordGet32(reader);
  if (place.relative == nullptr || reader.failed || place.count > itemsLeft) return false;
  if (!confinedText(place.relative, place.relativeUnits, false)) return false;
  uint32_t units = 0;
  for (uint32_t i = 0; i < place.count; ++i) {
    items[i] = reader.bytes + reader.position;
    const uint8_t* name = recordGetText(reader, &units);
    if (name == nullptr || !confinedText(name, units, true)) return false;
    reader.position += kCompletionItemFieldsBytes;
    if (reader.position > reader.size) return false;
  }
  return true;
}

// Lists one block's directory once. True when every item was found and
// matched. `finalDirectory` is the final path of T itself.
static bool checkBlock(const BlockPlace& place, BlockCheck& block, const wchar_t* directory,
                       const wchar_t* finalDirectory) {
  if (block.count == 0) return true;
  PathBuffer relative;
  // readBlock has refused a directory that could lie outside T.
  if (!recordCopyText(place.relative, place.relativeUnits, relative, kPathCapacity)) return false;
  const wchar_t* separator = relative[0] == L'\0' ? L"" : L"\\";
  if (wcslen(directory) + 1 + wcslen(relative) >= kPathCapacity ||
      wcslen(finalDirectory) + 1 + wcslen(relative) >= kPlatformFinalPathCapacity) {
    return false;
  }
  PathBuffer path;
  joinPath(path, directory, separator, relative);
  wchar_t finalPath[kPlatformFinalPathCapacity];
  finalPath[0] = L'\0';
  appendBoundedText(finalPath, kPlatformFinalPathCapacity, finalDirectory);
  appendBoundedText(finalPath, kPlatformFinalPathCapacity, separator);
  appendBoundedText(finalPath, kPlatformFinalPathCapacity, relative);
  block.listedPath = path;
  block.finalPath = finalPath;
  block.sound = true;
  block.foundCount = 0;
  // Whether the listing ran to its end or stopped early, only what it found
  // counts: every recorded item, each matching.
  platformListDirectory(path, checkListedItem, &block);
  return block.sound && block.foundCount == block.count;
}

// A check under way: the record, held open, and the listings of all its
// blocks, shared out between threads. Each takes the next block from `next`
// until none is left or one has failed. The blocks' item ranges are
// disjoint, so each thread writes only its own.
struct CacheCheck {
  PlatformHandle record;
  uint8_t* bytes;
  BlockPlace* places;
  uint32_t placeCount;
  const uint8_t** items;
  uint8_t* found;
  const wchar_t* directory;
  // T's own final path (platformEntryFinalPath), the base of every file's.
  wchar_t* finalDirectory;
  CompletionHead head;
  uint32_t next;
  bool failed;
  PlatformWorkers workers;
};

static void checkBlocks(void* context) {
  CacheCheck& check = *static_cast<CacheCheck*>(context);
  for (;;) {
    if (__atomic_load_n(&check.failed, __ATOMIC_RELAXED)) return;
    // A console event's clean-up waits for the step that this check is part
    // of: the check ends early, failed, and the step with it.
    if (launchHaltRequested()) {
      __atomic_store_n(&check.failed, true, __ATOMIC_RELAXED);
      return;
    }
    uint32_t index = __atomic_fetch_add(&check.next, 1, __ATOMIC_RELAXED);
    if (index >= check.placeCount) return;
    const BlockPlace& place = check.places[index];
    BlockCheck block = {check.items + place.firstItem, check.found + place.firstItem, place.count, 0, true,
                        nullptr, nullptr};
    if (!checkBlock(place, block, check.directory, check.finalDirectory)) {
      __atomic_store_n(&check.failed, true, __ATOMIC_RELAXED);
    }
  }
}

enum : uint32_t {
  // Directories per further listing thread: a thread costs about as much
  // as a few listings.
  kBlocksPerThread = 16,
  // Listings wait mostly on the system, and under Wine more than four
  // threads list no faster (bench/README.md).
  kMostListingThreads = 4,
};

// One worker thread at least, so that the listings run while the calling
// thread creates the child; the calling thread joins them afterwards.
static uint32_t listingThreads(uint32_t blockCount) {
  uint32_t threads = 2 + blockCount / kBlocksPerThread;
  return threads > kMostListingThreads ? kMostListingThreads : threads;
}

// Reads every block's place; false for a record whose blocks do not add up
// to its counts or its size.
static bool readBlocks(CacheCheck& check, RecordReader& reader, uint32_t blockCount, uint32_t itemCount) {
  check.places = static_cast<BlockPlace*>(malloc((blockCount + 1) * sizeof(BlockPlace)));
  check.items = static_cast<const uint8_t**>(malloc((itemCount + 1) * sizeof(uint8_t*)));
  check.found = static_cast<uint8_t*>(calloc(itemCount + 1, 1));
  check.placeCount = blockCount;
  bool complete = check.places != nullptr && check.items != nullptr && check.found != nullptr;
  uint32_t itemsRead = 0;
  for (uint32_t i = 0; complete && i < blockCount; ++i) {
    complete = readBlock(reader, check.places[i], check.items + itemsRead, itemCount - itemsRead);
    check.places[i].firstItem = itemsRead;
    itemsRead += complete ? check.places[i].count : 0;
  }
  return complete && itemsRead == itemCount && reader.position == reader.size;
}

// The block of the directory `relative` (relative to the top, "" for the
// top itself), or null when the record has none.
static const BlockPlace* findBlock(const CacheCheck& check, const wchar_t* relative) {
  for (uint32_t i = 0; i < check.placeCount; ++i) {
    const BlockPlace& place = check.places[i];
    if (recordCompareText(place.relative, place.relativeUnits, relative) == 0) return &place;
  }
  return nullptr;
}

// Whether the main program is a file that the record lists, below
// directories that it lists, from the top block down: the check then finds
// each of them in its parent's listing, a real directory or file inside
// the cache directory, or fails.
static bool mainIsListedFile(const CacheCheck& check) {
  PathBuffer directory;
  directory[0] = L'\0';
  const wchar_t* component = check.head.mainName;
  for (const BlockPlace* block = findBlock(check, directory); block != nullptr;
       block = findBlock(check, directory)) {
    const wchar_t* end = component;
    while (*end != L'\0' && !isEntryNameSeparator(*end)) ++end;
    PathBuffer name;
    size_t length = static_cast<size_t>(end - component);
    wmemcpy(name, component, length);
    name[length] = L'\0';
    const uint8_t* const* items = check.items + block->firstItem;
    uint32_t index = findItem(items, block->count, name);
    if (index == block->count) return false;
    RecordReader item = {items[index], 0x7FFFFFFFu, 0, false};
    uint32_t units = 0;
    recordGetText(item, &units);
    uint32_t kind = recordGet32(item);
    if (*end == L'\0') return kind == kCompletionKindFile;
    if (kind != kCompletionKindDirectory) return false;
    if (directory[0] != L'\0') appendBoundedText(directory, kPathCapacity, L"\\");
    appendBoundedText(directory, kPathCapacity, name);
    component = end + 1;
  }
  return false;
}

// The record's head for this digest, then every block's place, then the
// main program among them. The record came from the disk: every count and
// length is checked against what was read, and every name against the
// record's rule.
static bool readRecord(CacheCheck& check, RecordReader& reader) {
  CompletionHead& head = check.head;
  if (!readCompletionHead(reader, head)) return false;
  if (memcmp(head.digest, cacheMode.cacheDigest, kCacheDigestChars) != 0) return false;
  // A count beyond what the record's size can hold is damage.
  if (head.itemCount > reader.size / kCompletionItemMinBytes ||
      head.blockCount > reader.size / kCompletionBlockMinBytes) {
    return false;
  }
  return readBlocks(check, reader, head.blockCount, head.itemCount) && mainIsListedFile(check);
}

static void discardCheck(CacheCheck* check) {
  if (check->record != kPlatformInvalidHandle) platformCloseHandle(check->record);
  free(check->bytes);
  free(check->places);
  free(check->items);
  free(check->found);
  free(check->finalDirectory);
  free(check);
}

static bool isPlainDirectory(const wchar_t* path) {
  uint32_t attributes = platformListedAttributes(path);
  return attributes != kPlatformInvalidFileAttributes && (attributes & kPlatformAttributeDirectory) != 0 &&
         (attributes & kPlatformAttributeReparsePoint) == 0;
}

CacheCheck* cacheCheckBegin(const wchar_t* directory) {
  if (!isPlainDirectory(directory)) return nullptr;
  if (!platformIsOwnedByUser(directory)) return nullptr;
  CacheCheck* check = static_cast<CacheCheck*>(calloc(1, sizeof(CacheCheck)));
  if (check == nullptr) return nullptr;
  check->directory = directory;
  check->record = kPlatformInvalidHandle;
  check->finalDirectory = static_cast<wchar_t*>(malloc(kPlatformFinalPathCapacity * sizeof(wchar_t)));
  if (check->finalDirectory == nullptr || platformEntryFinalPath(directory, check->finalDirectory) != 0) {
    discardCheck(check);
    return nullptr;
  }
  PathBuffer path;
  completionRecordPath(path, directory);
  check->record = platformOpenHeldForReading(path);
  uint32_t size = 0;
  bool readable = check->record != kPlatformInvalidHandle &&
                  platformReadWholeFile(check->record, kCompletionRecordMaxBytes, &check->bytes, &size);
  RecordReader reader = {check->bytes, size, 0, false};
  if (!readable || !readRecord(*check, reader)) {
    discardCheck(check);
    return nullptr;
  }
  platformStartWorkers(check->workers, listingThreads(check->placeCount), checkBlocks, check);
  return check;
}

const wchar_t* cacheCheckMainName(const CacheCheck* check) { return check->head.mainName; }

bool cacheCheckFinish(CacheCheck* check) {
  platformJoinWorkers(check->workers);
  bool complete = !check->failed;
  if (complete) {
    setFirstEntryPath(check->directory, check->head.mainName);
    if (completionRecordHold != nullptr) platformCloseHandle(completionRecordHold);
    completionRecordHold = check->record;
    check->record = kPlatformInvalidHandle;
  }
  discardCheck(check);
  return complete;
}

bool cacheDirectoryIsComplete(const wchar_t* directory) {
  CacheCheck* check = cacheCheckBegin(directory);
  return check != nullptr && cacheCheckFinish(check);
}
