// The one writer of a packed executable, for pack and attach: the launcher
// stub, checked to be one, planned once with the application's look (and,
// in the cached mode, with room for the mode record), then the payload
// resource streamed in. In the cached mode the payload's bytes are hashed
// on the way and the mode record, which names the cache directory by that
// digest, is filled in at the end.
#pragma once

#include <cstdint>
#include <string>

#include "producer/host/byte_io.h"
#include "producer/host/sha256.h"
#include "producer/pe/resource_writer.h"

// The text that every launcher stub holds: its message for an executable
// without a payload. An image without it is no launcher stub.
extern const char kLauncherStubMark[];

// The stub that pack and attach write into, read from its file once: its
// bytes, headers and resources, for every check and for the writer.
struct StubImage {
  std::string path;
  ParsedImage parsed;
};

// Reads the stub at `path`. Throws ProducerError "STUB: ..." for a file
// that is not a PE32+ GUI or console executable, or whose resource
// directory is damaged.
StubImage readStubImage(const std::string& path);

// Throws ProducerError "STUB: ..." when `stub` lacks kLauncherStubMark.
void refuseNonLauncherStub(const StubImage& stub);

struct PackedExecutableOptions {
  StubImage stub;
  ImageEdits edits;   // the application's look
  bool cached = false;
  std::u16string mainEntryName;  // the cached mode names its directory after it
  bool childNamesItself = false;  // --argv0 child
};

// The plan of one packed executable. Throws ProducerError "STUB: ..." for a
// stub that already carries a mode record, or one that cannot take the
// payload resource. The launcher's mark is not looked at: pack refuses an
// unmarked --stub before any work (refuseNonLauncherStub), and attach
// writes into any such executable.
struct PackedExecutablePlan {
  ResourceImagePlan image;
  bool cached = false;
  bool childNamesItself = false;
  std::string programName;  // <name> of the cache directory
};
PackedExecutablePlan planPackedExecutable(PackedExecutableOptions options);

// Streams the payload resource into the planned image: write() takes its
// bytes, finish() fills in the mode record (cached mode), the headers and
// the checksum.
class PackedExecutableWriter : public ByteSink {
 public:
  PackedExecutableWriter(const PackedExecutablePlan& plan, PatchableSink& out);
  void write(const uint8_t* data, size_t size) override;
  void finish();
  uint64_t resourceSize() const { return image_.resourceSize(); }

 private:
  const PackedExecutablePlan& plan_;
  ResourceImageWriter image_;
  Sha256 hash_;
};

// Throws ProducerError naming `hostPath` when `entryName` is the completion
// record's name, which a cached payload cannot carry.
void refuseCompletionRecordName(const std::u16string& entryName, const std::string& hostPath);

// The first entry's name of the payload resource in `resource`, for attach
// --cache, after a scan of the whole payload that refuses an entry named
// like the completion record. Throws ProducerError "LABEL: ..." for a
// resource that is no sound payload.
std::u16string cachedPayloadMainName(const ByteSource& resource, const std::string& label);

// "mode: cached in {LOCAL_APPDATA}\kestav-onefile\<name>-<digest>" for an
// executable with a mode record of the cached mode, "" for one without, and
// a line that says the executable does not start for a record that the
// launcher refuses. A record that gives the child its own name adds the
// line "argv0: child (...)" (the temporary mode's record: that line alone).
std::string cacheModeLine(const ByteSource& executable, const std::string& label);
