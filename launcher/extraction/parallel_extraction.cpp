#include "launcher/extraction/parallel_extraction.h"

#include <stdlib.h>
#include <wchar.h>

#include "launcher/shared/bounded_text.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/shared/splash.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/entry_names.h"
#include "launcher/extraction/extraction_times.h"
#include "launcher/extraction/extraction_tree.h"
#include "launcher/extraction/payload_reader.h"
#include "launcher/platform/conditions.h"
#include "launcher/platform/files.h"
#include "launcher/platform/locks.h"
#include "launcher/platform/worker_threads.h"

WriterExtraction* writerExtraction;

enum : uint32_t {
  // A wait looks at the halt at least this often: the console handler's
  // thread raises it without waking anyone here.
  kWaitSliceMilliseconds = 20,
  // The most chunks that one write takes (1 MiB): a large file is written
  // in few calls, and a console event's halt still waits for one at most.
  kChunksPerWrite = 32,
  // The most chunks that the decoder fills at once (256 KiB).
  kChunksPerFill = 8,
};

enum : uint64_t { kNoEntry = UINT64_MAX };

enum EntryFailure : uint32_t {
  kFailedToOpen = 1,
  kFailedToWrite = 2,
  kDirectoryRefused = 3,  // failedPath names the directory
  kOutOfMemory = 4,
};

// An entry between its header's decoding and the end of its writing, in one
// of the places of WriterExtraction::entries.
struct QueuedEntry {
  uint64_t index;  // its count in the stream, from 0
  bool inFlight;   // queued and not yet done
  // Whether its name is plain (isPlainName), which makes it comparable.
  bool plain;
  wchar_t name[kEntryNameCapacity];
  uint64_t firstSlot;  // the stream's count of its first data chunk
  uint64_t slotCount;
  // The held directory that its file goes in: found by the decoder when
  // the entry is queued, or else found or made by its writer in the
  // entry's directory turn (from 1, in stream order; 0: none needed).
  PlatformHandle directory;
  uint64_t directoryTurn;
};

// The entries' places are taken from a list of free ones and given back
// as each entry is done, in any order; `waiting` lists the places of the
// entries queued and not yet taken, in stream order. The data chunks live
// in a ring at their count modulo its size and are given back in stream
// order. Everything is guarded by `lock`, except for the places that the
// decoder fills before it queues or counts them and the writers read after.
struct WriterExtraction {
  PlatformLock lock;
  PlatformCondition changed;
  uint32_t waitingThreads;  // threads inside waitForChange
  QueuedEntry entries[kExtractionEntrySlots];
  uint32_t freePlaces[kExtractionEntrySlots];
  uint32_t freeCount;
  uint32_t waiting[kExtractionEntrySlots];
  // One chunk in each place, every one kWriteBufferSize bytes but the last
  // of its entry; the places follow each other in memory, so that chunks
  // that follow each other in the ring are written with one call.
  unsigned char slots[kExtractionDataSlots][kWriteBufferSize];
  uint32_t slotLength[kExtractionDataSlots];
  bool slotDone[kExtractionDataSlots];
  uint64_t entriesQueued;  // by the decoder
  uint64_t entriesTaken;   // by a writer each
  // Directory turns: given by the decoder to the entries whose directory it
  // does not hold yet, and taken by their writers one after the other.
  uint64_t directoryTurnsGiven;
  uint64_t directoryTurnsTaken;
  uint64_t slotsFilled;
  uint64_t slotsFreed;
  // No more entries or data will be queued: the end marker was reached, or
  // the decoder stopped.
  bool streamEnded;
  // The first failing entry in stream order, and its failure.
  uint64_t failedEntry;
  uint32_t failure;
  uint32_t failureError;
  PathBuffer failedPath;
  PlatformWorkers workers;
};

static_assert(sizeof(WriterExtraction) <= (32u << 20), "the extraction's memory beyond the decoder's stays within 32 MiB");

// ---- waiting, under the lock ---------------------------------------------

static void waitForChange(WriterExtraction& x) {
  ++x.waitingThreads;
  platformConditionWait(&x.changed, &x.lock, kWaitSliceMilliseconds);
  --x.waitingThreads;
}

// Every change is announced to every waiting thread; with nobody waiting
// that costs no system call.
static void announceChange(WriterExtraction& x) {
  if (x.waitingThreads != 0) platformConditionWakeAll(&x.changed);
}

// An entry after the first failing one, or any entry once the halt is raised,
// is left alone: nothing of it is reported, and nothing more of it written.
static bool isAbandoned(const WriterExtraction& x, uint64_t entry) {
  return entry > x.failedEntry || launchHaltRequested();
}

// The chunks' places are given back in stream order, each once it and
// every one before it are written (or left).
static void freeDoneSlots(WriterExtraction& x) {
  while (x.slotsFreed < x.slotsFilled && x.slotDone[x.slotsFreed % kExtractionDataSlots]) {
    x.slotDone[x.slotsFreed++ % kExtractionDataSlots] = false;
  }
}

static void recordFailure(WriterExtraction& x, uint64_t entry, uint32_t failure, uint32_t error,
                          const wchar_t* path) {
  if (entry >= x.failedEntry) return;
  x.failedEntry = entry;
  x.failure = failure;
  x.failureError = error;
  wcscpy(x.failedPath, path);
  announceChange(x);
}

// ---- names that may meet on disk ------------------------------------------

static bool isSeparator(wchar_t unit) { return unit == L'\\'; }

// A name whose every way to a file the launcher can tell: ASCII only, no
// '/' (a second separator that makes no directories), no '~' (a short name
// can stand for another name), and no component that is empty, ".", or
// begins with a space or ends with a space or a dot (the system drops or
// folds those). Two plain names reach the same file only when they are
// equal, letter case aside, and the one's directories pass through the
// other's file only when it is the other's directory.
static bool isPlainName(const wchar_t* name) {
  const wchar_t* component = name;
  for (const wchar_t* unit = name;; ++unit) {
    if (*unit >= 0x80 || *unit == L'/' || *unit == L'~') return false;
    if (*unit != L'\0' && !isSeparator(*unit)) continue;
    size_t length = static_cast<size_t>(unit - component);
    if (length == 0 || (length == 1 && component[0] == L'.')) return false;
    if (component[0] == L' ' || unit[-1] == L' ' || unit[-1] == L'.') return false;
    if (*unit == L'\0') return true;
    component = unit + 1;
  }
}

// Whether `shorter` is `longer`, or a directory on its way, letter case
// aside.
static bool isSameOrAbove(const wchar_t* shorter, const wchar_t* longer) {
  for (; *shorter != L'\0'; ++shorter, ++longer) {
    if (upperAscii(*shorter) != upperAscii(*longer)) return false;
  }
  return *longer == L'\0' || isSeparator(*longer);
}

static bool mayMeet(const QueuedEntry& one, const QueuedEntry& other) {
  return !one.plain || !other.plain || isSameOrAbove(one.name, other.name) || isSameOrAbove(other.name, one.name);
}

// With the lock held: whether an earlier entry, not yet done, may meet
// `queued` on disk (every earlier one, when `everyOne`).
static bool earlierEntryInFlight(const WriterExtraction& x, const QueuedEntry& queued, bool everyOne) {
  for (const QueuedEntry& other : x.entries) {
    if (other.inFlight && other.index < queued.index && (everyOne || mayMeet(queued, other))) return true;
  }
  return false;
}

// ---- the writers -----------------------------------------------------------

// Without the lock: the entry's file in `directory`. An open that fails is
// tried once more when every earlier entry is done, the state in which the
// one-thread extraction opens it.
static TreeOutcome openQueuedFile(WriterExtraction& x, const QueuedEntry& queued, PlatformHandle directory,
                                  PlatformHandle* file) {
  TreeOutcome outcome = openEntryFile(directory, queued.name, file);
  if (outcome != kTreeOpenRefused) return outcome;
  platformLockAcquire(&x.lock);
  while (earlierEntryInFlight(x, queued, true) && !launchHaltRequested()) waitForChange(x);
  bool halted = launchHaltRequested();
  platformLockRelease(&x.lock);
  return halted ? kTreeOpenRefused : openEntryFile(directory, queued.name, file);
}

// With the lock held: the failure of an entry whose directory or file the
// tree refused, under the path that its report names.
static void recordTreeFailure(WriterExtraction& x, const QueuedEntry& queued, TreeOutcome outcome,
                              uint32_t refusedLength, const wchar_t* path) {
  if (outcome == kTreeDirectoryRefused) {
    PathBuffer directory;
    refusedDirectoryPath(directory, queued.name, refusedLength);
    recordFailure(x, queued.index, kDirectoryRefused, 0, directory);
  } else {
    recordFailure(x, queued.index, outcome == kTreeOutOfMemory ? kOutOfMemory : kFailedToOpen, 0, path);
  }
}

// With the lock held, for an entry whose directory the decoder did not
// hold yet: its directories, in its directory turn, so that directories are
// made in stream order. The turn is passed on whatever the outcome.
static TreeOutcome holdDirectoryInTurn(WriterExtraction& x, QueuedEntry& queued, uint32_t* refusedLength) {
  platformLockRelease(&x.lock);
  EXTRACTION_CLOCK(directories);
  TreeOutcome outcome = holdEntryDirectory(queued.name, &queued.directory, refusedLength);
  EXTRACTION_TIME(kPhaseDirectories, directories);
  platformLockAcquire(&x.lock);
  x.directoryTurnsTaken = queued.directoryTurn;
  announceChange(x);
  return outcome;
}

// With the lock held: the entry's directory, when the decoder did not hold
// it yet, in the entry's directory turn; then its file. Both only once no
// earlier entry that it may meet on disk is still being written, so that no
// directory is made where an earlier entry's file is still to come, and
// files of the same name are written one after the other, in stream order.
// kPlatformInvalidHandle when the entry is abandoned, or its directory or
// file is refused (the failure recorded).
static PlatformHandle openInTurn(WriterExtraction& x, QueuedEntry& queued, wchar_t* path) {
  EXTRACTION_CLOCK(turnWait);
  if (queued.directoryTurn != 0) {
    while (x.directoryTurnsTaken + 1 != queued.directoryTurn && !isAbandoned(x, queued.index)) waitForChange(x);
  }
  while (earlierEntryInFlight(x, queued, false) && !isAbandoned(x, queued.index)) waitForChange(x);
  EXTRACTION_TIME(kPhaseTurnWait, turnWait);
  if (isAbandoned(x, queued.index)) return kPlatformInvalidHandle;
  uint32_t refusedLength = 0;
  TreeOutcome outcome = kTreeDone;
  if (queued.directoryTurn != 0) outcome = holdDirectoryInTurn(x, queued, &refusedLength);
  platformLockRelease(&x.lock);
  PlatformHandle file = kPlatformInvalidHandle;
  EXTRACTION_CLOCK(open);
  if (outcome == kTreeDone) outcome = openQueuedFile(x, queued, queued.directory, &file);
  EXTRACTION_TIME(kPhaseOpen, open);
  platformLockAcquire(&x.lock);
  if (outcome == kTreeDone) return file;
  if (!launchHaltRequested()) recordTreeFailure(x, queued, outcome, refusedLength, path);
  return kPlatformInvalidHandle;
}

// With the lock held: writes the entry's chunks as they are decoded, as many
// at once as lie together in the ring, until its last, its failure, the end
// of the data or the halt.
static void writeChunks(WriterExtraction& x, const QueuedEntry& queued, const wchar_t* path, PlatformHandle file) {
  uint64_t end = queued.firstSlot + queued.slotCount;
  for (uint64_t slot = queued.firstSlot; slot < end;) {
    EXTRACTION_CLOCK(dataWait);
    while (x.slotsFilled <= slot && !x.streamEnded && !isAbandoned(x, queued.index)) waitForChange(x);
    EXTRACTION_TIME(kPhaseDataWait, dataWait);
    if (x.slotsFilled <= slot || isAbandoned(x, queued.index)) return;
    uint32_t place = static_cast<uint32_t>(slot % kExtractionDataSlots);
    uint64_t last = x.slotsFilled < end ? x.slotsFilled : end;
    uint32_t count = static_cast<uint32_t>(last - slot);
    if (count > kExtractionDataSlots - place) count = kExtractionDataSlots - place;
    if (count > kChunksPerWrite) count = kChunksPerWrite;
    uint32_t length = (count - 1) * kWriteBufferSize + x.slotLength[place + count - 1];
    platformLockRelease(&x.lock);
    EXTRACTION_CLOCK(write);
    uint32_t error = platformWriteFile(file, x.slots[place], length);
    if (error == 0) splashCountInstalled(length);
    EXTRACTION_TIME(kPhaseWrite, write);
    platformLockAcquire(&x.lock);
    if (error != 0) {
      recordFailure(x, queued.index, kFailedToWrite, error, path);
      return;
    }
    for (uint32_t i = 0; i < count; ++i) x.slotDone[place + i] = true;
    slot += count;
    freeDoneSlots(x);
    announceChange(x);
  }
}

// With the lock held: the whole of one entry, then its places given back
// (the chunks it left unwritten too).
static void writeEntry(WriterExtraction& x, uint32_t place) {
  QueuedEntry& queued = x.entries[place];
  PathBuffer path;
  path[0] = L'\0';
  appendBoundedText(path, kPathCapacity, launcherState.targetDirectory);
  appendBoundedText(path, kPathCapacity, L"\\");
  appendBoundedText(path, kPathCapacity, queued.name);
  if (!isAbandoned(x, queued.index)) {
    PlatformHandle file = openInTurn(x, queued, path);
    if (file != kPlatformInvalidHandle) {
      writeChunks(x, queued, path, file);
      platformLockRelease(&x.lock);
      EXTRACTION_CLOCK(close);
      platformCloseHandle(file);
      EXTRACTION_TIME(kPhaseClose, close);
      platformLockAcquire(&x.lock);
    }
  }
  uint64_t end = queued.firstSlot + queued.slotCount;
  for (uint64_t slot = queued.firstSlot > x.slotsFreed ? queued.firstSlot : x.slotsFreed;
       slot < end && slot < x.slotsFilled; ++slot) {
    x.slotDone[slot % kExtractionDataSlots] = true;
  }
  freeDoneSlots(x);
  queued.inFlight = false;
  x.freePlaces[x.freeCount++] = place;
  announceChange(x);
}

// A writer thread's work, and the main thread's once it has decoded the
// stream: takes the next entry in stream order until none is left.
static void writeEntries(void* context) {
  WriterExtraction& x = *static_cast<WriterExtraction*>(context);
  EXTRACTION_CLOCK(writer);
  platformLockAcquire(&x.lock);
  for (;;) {
    EXTRACTION_CLOCK(entryWait);
    while (x.entriesTaken == x.entriesQueued && !x.streamEnded && !launchHaltRequested()) waitForChange(x);
    EXTRACTION_TIME(kPhaseEntryWait, entryWait);
    if (x.entriesTaken == x.entriesQueued || launchHaltRequested()) break;
    writeEntry(x, x.waiting[x.entriesTaken++ % kExtractionEntrySlots]);
  }
  platformLockRelease(&x.lock);
  EXTRACTION_TIME(kPhaseWriters, writer);
}

// ---- the decoder, on the main thread ---------------------------------------

enum DecodeEnd : uint32_t { kDecodedToTheEnd, kDecodeHalted, kDecodeStoppedByFailure };

// With the lock held: waits while `full` says there is no free place. False
// when the decoder must stop instead: the halt, or a writer's failure.
static bool awaitPlace(WriterExtraction& x, bool (*full)(const WriterExtraction&)) {
  while (full(x) && !launchHaltRequested() && x.failedEntry == kNoEntry) waitForChange(x);
  return !launchHaltRequested() && x.failedEntry == kNoEntry;
}

static bool entriesFull(const WriterExtraction& x) { return x.freeCount == 0; }

static bool slotsFull(const WriterExtraction& x) { return x.slotsFilled - x.slotsFreed == kExtractionDataSlots; }

static DecodeEnd stopReason() { return launchHaltRequested() ? kDecodeHalted : kDecodeStoppedByFailure; }

// Decodes the entry's data into the ring: as many chunks at once as lie
// free together (kChunksPerFill at most), so that the writers find them
// together too.
static DecodeEnd queueData(WriterExtraction& x, uint64_t size) {
  while (size != 0) {
    platformLockAcquire(&x.lock);
    EXTRACTION_CLOCK(ringWait);
    bool free = awaitPlace(x, slotsFull);
    EXTRACTION_TIME(kPhaseRingWait, ringWait);
    uint32_t place = static_cast<uint32_t>(x.slotsFilled % kExtractionDataSlots);
    uint64_t freeTogether = kExtractionDataSlots - (x.slotsFilled - x.slotsFreed);
    platformLockRelease(&x.lock);
    if (!free) return stopReason();
    if (freeTogether > kExtractionDataSlots - place) freeTogether = kExtractionDataSlots - place;
    if (freeTogether > kChunksPerFill) freeTogether = kChunksPerFill;
    uint64_t chunks = (size + kWriteBufferSize - 1) / kWriteBufferSize;
    uint32_t count = static_cast<uint32_t>(chunks < freeTogether ? chunks : freeTogether);
    uint64_t bytes = static_cast<uint64_t>(count) * kWriteBufferSize;
    if (bytes > size) bytes = size;
    EXTRACTION_CLOCK(decode);
    readExact(x.slots[place], bytes);
    EXTRACTION_TIME(kPhaseDecode, decode);
    for (uint32_t i = 0; i + 1 < count; ++i) x.slotLength[place + i] = kWriteBufferSize;
    x.slotLength[place + count - 1] = static_cast<uint32_t>(bytes - static_cast<uint64_t>(count - 1) * kWriteBufferSize);
    platformLockAcquire(&x.lock);
    x.slotsFilled += count;
    announceChange(x);
    platformLockRelease(&x.lock);
    size -= bytes;
  }
  return kDecodedToTheEnd;
}

// With the lock held: the entry just read (entryName) into a free place,
// queued for the writers ahead of its data. Its directory is looked up
// among those held, without a call to the system; when it is not held yet,
// the entry gets the next directory turn, and its writer finds or makes it.
static void queueEntry(WriterExtraction& x, uint64_t size) {
  uint32_t place = x.freePlaces[--x.freeCount];
  QueuedEntry& queued = x.entries[place];
  queued.index = x.entriesQueued;
  queued.inFlight = true;
  queued.plain = isPlainName(entryWriting.entryName);
  wcscpy(queued.name, entryWriting.entryName);
  queued.firstSlot = x.slotsFilled;
  queued.slotCount = (size + kWriteBufferSize - 1) / kWriteBufferSize;
  queued.directory = nullptr;
  queued.directoryTurn = findEntryDirectory(queued.name, &queued.directory) ? 0 : ++x.directoryTurnsGiven;
  x.waiting[x.entriesQueued++ % kExtractionEntrySlots] = place;
  announceChange(x);
}

// Every entry up to the end marker, then the rest of the frame, as
// extractEntries reads them; each entry queued before its data.
static DecodeEnd decodeAhead(WriterExtraction& x) {
  for (uint64_t entry = 0;; ++entry) {
    if (launchHaltRequested()) return kDecodeHalted;
    uint64_t size = 0;
    EXTRACTION_CLOCK(decode);
    bool another = readEntryHeader(&size);
    if (!another) finishPayloadFrame();
    EXTRACTION_TIME(kPhaseDecode, decode);
    if (!another) return kDecodedToTheEnd;
    if (launchHaltRequested()) return kDecodeHalted;
    // The target directory, made by the first entry; its failure is
    // reported here, before any writer has anything to do.
    EXTRACTION_CLOCK(target);
    if (entry == 0) createTargetDirectory();
    if (entry == 0) EXTRACTION_TIME(kPhaseTargetDirectory, target);
    platformLockAcquire(&x.lock);
    EXTRACTION_CLOCK(ringWait);
    bool free = awaitPlace(x, entriesFull);
    EXTRACTION_TIME(kPhaseRingWait, ringWait);
    if (free) queueEntry(x, size);
    platformLockRelease(&x.lock);
    if (!free) return stopReason();
    DecodeEnd end = queueData(x, size);
    if (end != kDecodedToTheEnd) return end;
  }
}

// ---- the end ---------------------------------------------------------------

// Nothing more is queued; the writers finish what they have (or abandon it,
// after the first failure or on the halt) and end, the main thread writing
// beside them.
static void finishWriters(WriterExtraction& x) {
  platformLockAcquire(&x.lock);
  x.streamEnded = true;
  announceChange(x);
  platformLockRelease(&x.lock);
  platformJoinWorkers(x.workers);
  writerExtraction = nullptr;
  setFailureSettle(nullptr);
}

static void reportWriterFailure(const WriterExtraction& x) {
  if (x.failedEntry == kNoEntry || launchHaltRequested()) return;
  if (x.failure == kFailedToOpen) reportOpenFailure(x.failedPath);
  if (x.failure == kDirectoryRefused) reportDirectoryRefused(x.failedPath);
  if (x.failure == kOutOfMemory) fatalError(kMessageAllocationFailed);
  reportWriteFailure(x.failureError);
}

// A failure found by the main thread: the writers of the entries before it
// finish first, and the first failure among theirs is reported instead.
static void settleWriters() {
  WriterExtraction* x = writerExtraction;
  finishWriters(*x);
  reportWriterFailure(*x);
}

static WriterExtraction* startWriters(uint32_t writers) {
  WriterExtraction* x = static_cast<WriterExtraction*>(calloc(1, sizeof(WriterExtraction)));
  if (x == nullptr) return nullptr;
  x->failedEntry = kNoEntry;
  for (uint32_t place = 0; place < kExtractionEntrySlots; ++place) x->freePlaces[place] = kExtractionEntrySlots - 1 - place;
  x->freeCount = kExtractionEntrySlots;
  if (writers > kExtractionMostWriters) writers = kExtractionMostWriters;
  writers = EXTRACTION_WRITERS(writers);
  platformStartWorkers(x->workers, writers + 1, writeEntries, x);
  if (x->workers.count == 0) {
    free(x);
    return nullptr;
  }
  writerExtraction = x;
  setFailureSettle(settleWriters);
  return x;
}

// The whole extraction is one step of the main thread (launcher/shared/launch_halt.h),
// the writers' work included: a console event's clean-up waits until every
// writer has closed its file and ended.
bool extractEntriesWithWriters(uint32_t writers, ExtractedTreeStep whileTreeHeld) {
  if (!launchHaltBeginStep()) return false;
  EXTRACTION_TIMES_BEGIN();
  EXTRACTION_CLOCK(extraction);
  WriterExtraction* x = startWriters(writers);
  if (x == nullptr) {
    launchHaltEndStep();
    return extractEntries(whileTreeHeld);
  }
  EXTRACTION_CLOCK(decoding);
  DecodeEnd end = decodeAhead(*x);
  EXTRACTION_TIME(kPhaseDecoding, decoding);
  EXTRACTION_CLOCK(tail);
  settleWriters();
  EXTRACTION_TIME(kPhaseTail, tail);
  EXTRACTION_TIME(kPhaseExtraction, extraction);
  bool complete = end == kDecodedToTheEnd && !launchHaltRequested();
  EXTRACTION_CLOCK(held);
  if (complete && whileTreeHeld != nullptr) whileTreeHeld();
  releaseExtractionTree();
  EXTRACTION_TIME(kPhaseTreeHeld, held);
  EXTRACTION_TIMES_END(x->entriesQueued);
  free(x);
  launchHaltEndStep();
  return complete;
}
