// Where the cached mode's extraction on writer threads spends its time, for
// the bench (bench/cache_bench.py): the decoding thread's decoding and its
// waits for room, and the writers' directories, opens, writes, closes and
// waits; and a number of writers of the bench's choosing. The shipped launcher has none of it: the macros expand to nothing
// unless a test-only build of the launcher defines KESTAV_EXTRACTION_TIMES
// and links the functions below (bench/extraction_times_hook.cpp).
#pragma once

#include <stdint.h>

enum ExtractionPhase : int {
  // The decoding thread.
  kPhaseDecode = 0,      // decoding headers and data into the ring, and the frame's end
  kPhaseRingWait,        // waiting for a free chunk or entry place
  kPhaseTargetDirectory, // making the target directory (the first entry)
  kPhaseDecoding,        // from the first header to the frame's end, all of it
  // Every writer thread, the decoding thread's share after the frame's end
  // included; summed over the threads.
  kPhaseEntryWait,       // waiting for an entry to take
  kPhaseTurnWait,        // waiting for its directory turn, or for an earlier entry it may meet
  kPhaseDirectories,     // in its directory turn: finding or making the entry's directories
  kPhaseOpen,            // opening (creating) the file, its second try included
  kPhaseOpenCheck,       // of the open: checking the new file's handle (no link, below T, its number)
  kPhaseDataWait,        // waiting for the decoder's next chunk of the file
  kPhaseWrite,           // writing
  kPhaseClose,           // closing the file
  kPhaseWriters,         // each writer thread from its start to its end
  // The extraction as a whole, on the decoding thread.
  kPhaseTail,            // from the frame's end until every writer has ended
  kPhaseExtraction,      // from the writers' start until every one has ended
  kPhaseTreeHeld,        // then the work on the fresh tree while its directories are held (the
                         // completion record), and their release
  kPhaseCount
};

#ifdef KESTAV_EXTRACTION_TIMES
// A reading of the performance counter.
uint64_t extractionClock();
// Adds the time since `since` (a reading of extractionClock) to `phase`, from
// any thread.
void extractionTimeAdd(ExtractionPhase phase, uint64_t since);
// The extraction begins; it has ended after `entries` entries: the figures
// are written to the file that KESTAV_EXTRACTION_TIMES_FILE names.
void extractionTimesBegin();
void extractionTimesEnd(uint64_t entries);
// The number of writer threads: `writers`, or the one that
// KESTAV_EXTRACTION_WRITERS gives (1 to 15), so that the bench can size the
// writers on the machine it runs on.
uint32_t extractionWriters(uint32_t writers);
#define EXTRACTION_CLOCK(name) uint64_t name = extractionClock()
#define EXTRACTION_TIME(phase, since) extractionTimeAdd(phase, since)
#define EXTRACTION_TIMES_BEGIN() extractionTimesBegin()
#define EXTRACTION_TIMES_END(entries) extractionTimesEnd(entries)
#define EXTRACTION_WRITERS(writers) extractionWriters(writers)
#else
#define EXTRACTION_CLOCK(name) ((void)0)
#define EXTRACTION_TIME(phase, since) ((void)0)
#define EXTRACTION_TIMES_BEGIN() ((void)0)
#define EXTRACTION_TIMES_END(entries) ((void)0)
#define EXTRACTION_WRITERS(writers) (writers)
#endif
