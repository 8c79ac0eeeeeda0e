// Writing the entries of the attached payload on several threads: the main
// thread decodes the stream, in order, ahead of writer threads that write
// whole files into the target directory.
#pragma once

#include <stdint.h>

#include "launcher/extraction/entry_extraction.h"


// The cached mode's extraction on several threads (launcher/extraction/parallel_extraction.cpp).
struct WriterExtraction;
// The extraction whose writer threads run; null when none does. Set and
// cleared by the main thread; static storage, null at process start.
extern WriterExtraction* writerExtraction;

enum : uint32_t {
  // Decoded data waiting for its writer: a ring of this many chunks of
  // kWriteBufferSize bytes (8 MiB). The decoder waits while all of them are
  // full, so this, the entries' places below and the decoder's own window are
  // all the memory that the extraction uses, whatever the payload's size.
  kExtractionDataSlots = 256,
  // Entries decoded and not yet written, each with its name (2 MiB).
  kExtractionEntrySlots = 1024,
  kExtractionMostWriters = 4,
};

// extractEntries, with the files written by `writers` threads (at most
// kExtractionMostWriters) beside the main thread, which decodes; the result
// on disk is the same. What the order of the stream decides stays in it:
// the main thread, which makes the target directory with the first entry,
// looks each entry's directory up among those held as it queues the entry;
// an entry whose directory is not held yet gets a directory turn, and its
// writer finds or makes its directories in that turn, so that directories
// are made in stream order, and only once no earlier entry that may meet
// it on disk (the same file, or one's file on the other's way) is still
// being written; then it opens its file, and every other writer opens its
// entry's file once no such entry is still being written either. Other
// files are opened, written and closed side by side. An open that fails is tried
// once more when every earlier entry is done, the state in which the
// one-thread extraction opens it. Large files pass through in chunks, in
// order.
//
// A failure is the one extractEntries would report, with the same message
// and status: the first in stream order. Writers only record theirs; a
// failure that the main thread finds (damaged data, the frame's end, a name
// refused) first waits for the writers of earlier entries (the failure
// reports' settle, launcher/shared/failure_report.h), and one of theirs is reported in its
// place when there is one. No writer runs when the process ends that way.
// (A path that does not fit its buffer ends the process through abort(),
// as in extractEntries, without that wait.)
//
// `whileTreeHeld` runs as extractEntries runs it, once every writer has
// ended and only when every entry is written.
//
// Returns true when every entry is written and every file closed; false
// once the halt of a console event is raised, after every writer has closed
// its file and ended. When the rings cannot be allocated or no writer
// thread starts, this is extractEntries itself.
bool extractEntriesWithWriters(uint32_t writers, ExtractedTreeStep whileTreeHeld = nullptr);
