// The whole extraction of the attached payload, as both launch sequences
// run it.
#pragma once

#include <stdint.h>

#include "launcher/extraction/entry_extraction.h"

// Finds the attached payload and checks its signature, opens the reader
// over it, sets deleteTargetDirectory to `deleteAfterwards`, writes every
// entry below targetDirectory (the first one's path in firstEntryPath) and
// decodes the frame to its end, then releases the decoder and its window.
// Every failure ends the process where it is found; a console event's
// clean-up that has begun stops the extraction, and the event's default
// handling then ends the process.
//
// `writers` 0: the main thread decodes and writes in turn. Otherwise the
// files are written by that many threads beside the main thread, which
// decodes (launcher/extraction/parallel_extraction.h): the same files, failures and
// reports. `whileTreeHeld` (when given) runs once every entry is written,
// inside the extraction's step, while its directories are still held
// (extractEntries).
void extractAttachedPayload(bool deleteAfterwards, uint32_t writers, ExtractedTreeStep whileTreeHeld = nullptr);
