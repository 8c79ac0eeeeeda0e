// A payload read back whole before anything is done with it, and extract's
// writing of it below a directory.
//
// scanPayload decodes the compressed region to the end of its frame, so that
// damage anywhere, the content checksum included, is found before a listing
// is printed or a file is written. extractPayloadTree then decodes it again
// and writes every entry into a fresh staging directory inside the target,
// reached only through directory handles (host/confined_directory.h), and
// moves the finished tree into the target at the end: a payload that fails
// half way leaves nothing behind, and nothing is ever written outside the
// target, whatever is swapped in below it meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/payload/attached_payload.h"

// Where a payload's compressed region lies: after the signature, up to the
// resource's end (the trailer included).
struct PayloadRegion {
  const ByteSource& file;
  uint64_t offset = 0, length = 0;
  std::string label;  // the executable, for messages
};

struct PayloadSummary {
  size_t entries = 0;
  uint64_t declaredBytes = 0;  // the sum of the entries' sizes, saturated at 2^64 - 1
};

// Told each entry's header, before its data is decoded, with the declared
// total so far (this entry included); throws ProducerError to refuse.
using EntryCheck = std::function<void(const PayloadEntryHeader& entry, uint64_t declaredSoFar)>;

// Decodes the whole payload, to its frame's end. Throws ProducerError with
// one line naming the executable and what is wrong: data the decoder
// refuses or a content checksum that does not match, an end before the end
// marker, a frame cut short after it, or what `check` refuses.
PayloadSummary scanPayload(const PayloadRegion& region, const EntryCheck& check = nullptr);

// The host path components that extract writes an entry to, or the reason
// to refuse its name ("" when it is sound): like the launcher, a '..'
// component ('\' or '/' separating) or a colon anywhere is refused; so are
// a name over the launcher's limit, one that is not valid UTF-16 and one
// that names no file.
std::string extractionProblem(const PayloadEntryHeader& entry, std::vector<std::string>& components);

// Extracts the payload below `directory` (made when missing): first the
// whole payload is scanned, its names checked and its declared total held
// against the free space there, and only then `beforeWriting` is told the
// summary and the free space and the entries are written. Returns the
// number of files written. Throws ProducerError with one line; every
// failure before the final move says that nothing was written into the
// directory (and none was: the staging directory is removed, and a target
// directory that this call made is removed again).
size_t extractPayloadTree(const PayloadRegion& region, const std::string& directory,
                          const std::function<void(const PayloadSummary&, uint64_t freeBytes)>& beforeWriting);
