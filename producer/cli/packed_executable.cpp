#include "producer/cli/packed_executable.h"

#include <algorithm>
#include <cstring>

#include "format/cache_format.h"
#include "format/payload_format.h"
#include "producer/host/errors.h"
#include "producer/payload/cache_mode.h"
#include "producer/payload/name_check.h"
#include "producer/payload/payload_extraction.h"
#include "producer/payload/text_encoding.h"
#include "producer/pe/image.h"
#include "producer/pe/resource_tree.h"

const char kLauncherStubMark[] = "Error, couldn't find attached data header.";

namespace {

bool carriesMark(const std::vector<uint8_t>& image) {
  const char* mark = kLauncherStubMark;
  return std::search(image.begin(), image.end(), mark, mark + std::strlen(mark)) != image.end();
}

[[noreturn]] void refuseUnmarked(const std::string& label) {
  throw ProducerError(label + ": not a launcher stub: it lacks the launcher's message \"" +
                      std::string(kLauncherStubMark) +
                      "\", which every stub of this packer holds; give the kestav-launcher.exe that was "
                      "built or installed with it");
}

// The mode record of a payload whose digest is `digest`.
std::vector<uint8_t> modeRecord(const PackedExecutablePlan& plan, const std::string& digest) {
  if (!plan.cached) return temporaryModeRecord();
  return cacheModeRecord(digest, cacheTemplate(plan.programName, digest), plan.childNamesItself);
}

const std::string kPlaceholderDigest(kCacheDigestChars, '0');

}  // namespace

StubImage readStubImage(const std::string& path) {
  StubImage stub;
  stub.path = path;
  MemorySource source(readWholeFile(path), path);
  ParsedImage& parsed = stub.parsed;
  parsed.image = readPeImage(source, path);
  std::string problem = stubImageProblem(parsed.image);
  if (!problem.empty()) throw ProducerError(path + ": not usable as the launcher stub: " + problem);
  parsed.tree = readResourceTree(parsed.image, source);  // a damaged directory is refused for what it is
  parsed.bytes = source.bytes();
  return stub;
}

void refuseNonLauncherStub(const StubImage& stub) {
  if (!carriesMark(stub.parsed.bytes)) refuseUnmarked(stub.path);
}

PackedExecutablePlan planPackedExecutable(PackedExecutableOptions options) {
  PackedExecutablePlan plan;
  plan.cached = options.cached;
  plan.childNamesItself = options.childNamesItself;
  ImageEdits edits = options.edits;
  // The temporary mode has a record only when the child gets its own name.
  if (plan.cached || plan.childNamesItself) {
    if (plan.cached) plan.programName = cacheProgramName(options.mainEntryName);
    // Room for the record, the same size whatever the digest.
    size_t recordSize = modeRecord(plan, kPlaceholderDigest).size();
    auto look = options.edits.editResources;
    edits.editResources = [look, recordSize](ResourceTree& tree) {
      if (look) look(tree);
      ResourceLeaf leaf;
      leaf.data.assign(recordSize, 0);
      leaf.filledLater = true;
      setResource(tree, kPayloadResourceType, kCacheModeResourceId, std::move(leaf));
    };
  }
  const std::string& label = options.stub.path;
  ParsedImage& stub = options.stub.parsed;
  bool hasRecord =
      !findResources(stub.image, MemorySource(stub.bytes, label), kPayloadResourceType, kCacheModeResourceId).empty();
  plan.image = planResourceImage(std::move(stub), kPayloadResourceType, kPayloadResourceId, edits);
  if (hasRecord) {
    throw ProducerError(label + ": carries a cache mode record, whose digest would not match another payload; "
                        "give the launcher stub itself, or pack the application again");
  }
  return plan;
}

PackedExecutableWriter::PackedExecutableWriter(const PackedExecutablePlan& plan, PatchableSink& out)
    : plan_(plan), image_(plan.image, out) {}

void PackedExecutableWriter::write(const uint8_t* data, size_t size) {
  if (plan_.cached) hash_.add(data, size);
  image_.write(data, size);
}

void PackedExecutableWriter::finish() {
  if (plan_.cached) image_.fillLater(modeRecord(plan_, cacheDigestText(hash_.finish())));
  if (!plan_.cached && plan_.childNamesItself) image_.fillLater(modeRecord(plan_, kPlaceholderDigest));
  image_.finish();
}

void refuseCompletionRecordName(const std::u16string& entryName, const std::string& hostPath) {
  if (isCompletionRecordName(entryName)) {
    throw ProducerError(hostPath + ": a cached executable keeps its completion record under this name; "
                        "rename the file or pack without --cache");
  }
}

std::u16string cachedPayloadMainName(const ByteSource& resource, const std::string& label) {
  char signature[kPayloadSignatureSize] = {};
  if (resource.size() >= kPayloadSignatureSize) resource.read(0, signature, sizeof signature);
  if (resource.size() < kPayloadSignatureSize ||
      std::memcmp(signature, kPayloadSignature, kPayloadSignatureSize) != 0) {
    throw ProducerError(label + ": --cache needs a payload resource (as 'kestav-onefile payload' writes it), "
                        "and this one does not begin with \"QVH\"");
  }
  std::u16string mainName;
  PayloadRegion region{resource, kPayloadSignatureSize, resource.size() - kPayloadSignatureSize, label};
  scanPayload(region, [&](const PayloadEntryHeader& entry, uint64_t) {
    if (entry.index == 0) mainName = entry.name;
    refuseCompletionRecordName(entry.name, label + ": entry " + displayName(entry.name));
  });
  if (mainName.empty()) throw ProducerError(label + ": --cache needs a payload with a program to start");
  return mainName;
}

std::string cacheModeLine(const ByteSource& executable, const std::string& label) {
  PeImage image = readPeImage(executable, label);
  std::vector<ResourceLocation> found = findResources(image, executable, kPayloadResourceType, kCacheModeResourceId);
  if (found.empty()) return "";
  std::vector<uint8_t> bytes(found.front().size);
  executable.read(found.front().fileOffset, bytes.data(), bytes.size());
  CacheModeRecord record;
  try {
    record = readCacheModeRecord(bytes, label);
  } catch (const ProducerError& error) {
    // Listing goes on: the entries are still there to be read, but the
    // launcher ends at once on such a record, and the line says so.
    std::string reason = error.what();
    if (reason.rfind(label + ": ", 0) == 0) reason.erase(0, label.size() + 2);
    return "mode: a resource RT_RCDATA 28 that is no cache mode record, so the executable does not start (" +
           reason + ")";
  }
  std::string argv0 = record.childNamesItself ? "argv0: child (the child's own path is its program name)" : "";
  if (!record.cached) return argv0;
  std::string templateText;
  utf16ToUtf8(record.templateText, templateText);
  return "mode: cached in " + templateText + (argv0.empty() ? "" : "\n" + argv0);
}
