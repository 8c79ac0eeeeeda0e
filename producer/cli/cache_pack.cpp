#include "producer/cli/cache_pack.h"

#include "format/cache_format.h"
#include "format/payload_format.h"
#include "producer/host/errors.h"
#include "producer/host/sha256.h"
#include "producer/payload/cache_mode.h"
#include "producer/payload/text_encoding.h"
#include "producer/pe/image.h"
#include "producer/pe/resource_tree.h"

namespace {

// Passes bytes on and hashes them.
class HashingSink : public ByteSink {
 public:
  explicit HashingSink(ByteSink& out) : out_(out) {}
  void write(const uint8_t* data, size_t size) override {
    hash.add(data, size);
    out_.write(data, size);
  }
  Sha256 hash;

 private:
  ByteSink& out_;
};

void refuseRecordName(const FolderContents& contents) {
  for (const FolderEntry& entry : contents.entries) {
    if (isCompletionRecordName(entry.name)) {
      throw ProducerError(entry.hostPath + ": a cached executable keeps its completion record under this name; "
                          "rename the file or pack without --cache");
    }
  }
}

bool hasCacheRecord(const ResourceTree& tree) {
  for (const ResourceTypeNode& type : tree.types) {
    if (type.key.isName || type.key.id != kPayloadResourceType) continue;
    for (const ResourceNameNode& name : type.names) {
      if (!name.key.isName && name.key.id == kCacheModeResourceId) return true;
    }
  }
  return false;
}

}  // namespace

uint64_t writeCachedExecutable(const ResourceImagePlan& plan, const ImageEdits& edits, const FolderContents& contents,
                               const FrameSettings& settings, PatchableSink& out, const PackProgress& progress) {
  refuseRecordName(contents);
  MemorySink payload;
  HashingSink hashing(payload);
  writeFolderPayload(contents, settings, hashing, progress);
  std::string digest = cacheDigestText(hashing.hash.finish());
  std::u16string templateText = cacheTemplate(cacheProgramName(contents.entries.front().name), digest);
  std::vector<uint8_t> record = cacheModeRecord(digest, templateText);

  std::vector<uint8_t> stub = buildImageWithResource(plan.stub, record, plan.image.label, kPayloadResourceType,
                                                     kCacheModeResourceId, edits);
  ResourceImagePlan withRecord = planResourceImage(std::move(stub), plan.image.label);
  ResourceImageWriter image(withRecord, out);
  image.write(payload.bytes.data(), payload.bytes.size());
  image.finish();
  return image.resourceSize();
}

void refuseCachedStub(const ResourceImagePlan& plan, const std::string& label) {
  if (hasCacheRecord(plan.tree)) {
    throw ProducerError(label + ": carries a cache mode record, whose digest would not match another payload; "
                        "pack the application again with --cache");
  }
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
  std::string templateText;
  utf16ToUtf8(record.templateText, templateText);
  return "mode: cached in " + templateText;
}
