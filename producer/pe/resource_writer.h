// Writes a copy of a PE image with one resource set to new bytes that are
// streamed in after the image's other contents, so that a payload of any
// size passes through without being held in memory.
//
// The new resource section is the image's last section. When the image's
// last section is its resource section and nothing but a certificate table
// follows it in the file, that section is replaced in place; otherwise a new
// section is appended after everything the file holds and the old resource
// section stays in place, unreferenced, so that every other offset and
// address of the image (debug data, symbol tables, other sections) remains
// valid. Every other resource is kept, byte for byte. The certificate table
// is removed (its signature could not match any more), SizeOfImage,
// SizeOfInitializedData, the resource data directory and the checksum are
// recomputed. The subsystem and other resources may be changed on the way
// (ImageEdits).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format/payload_format.h"
#include "producer/host/byte_io.h"
#include "producer/pe/checksum.h"
#include "producer/pe/image.h"
#include "producer/pe/resource_tree.h"

enum : uint32_t {
  kLanguageNeutral = 0,
};

// Changes to the copy besides the resource written into it.
struct ImageEdits {
  uint16_t subsystem = 0;  // the optional header's Subsystem; 0 keeps the input's
  // Applied to the input's resources before the new resource is set.
  std::function<void(ResourceTree&)> editResources;
};

// The image that a resource is to be written into, parsed and checked.
struct ResourceImagePlan {
  std::vector<uint8_t> stub;      // the input image
  PeImage image;
  ResourceTree tree;              // every resource, with the new one deferred
  uint32_t sectionIndex = 0;      // where the new section header goes
  bool replacesLastSection = false;
  uint64_t keptLength = 0;        // bytes of the input copied unchanged (headers aside)
  uint32_t sectionRva = 0;
  uint32_t sectionRawPointer = 0;
  ResourceSectionLayout layout;
  uint64_t maxResourceSize = 0;   // the largest resource that fits every limit
  uint16_t subsystem = 0;         // written into the copy's header; 0 keeps the input's
};

// An image read once: its bytes, its headers and its resources, each
// parsed and checked, so that the callers that look at it and the writer
// share one reading.
struct ParsedImage {
  std::vector<uint8_t> bytes;
  PeImage image;
  ResourceTree tree;
};

// Throws ProducerError "LABEL: REASON" for bytes that are no well-formed PE
// image or whose resource directory is damaged.
ParsedImage parseImage(std::vector<uint8_t> bytes, const std::string& label);

// Plans writing resource `type`/`id`, language neutral, into `input`, with
// `edits`. Throws ProducerError "LABEL: REASON" for an image that cannot
// take it.
ResourceImagePlan planResourceImage(ParsedImage input, uint32_t type = kPayloadResourceType,
                                    uint32_t id = kPayloadResourceId, const ImageEdits& edits = {});
// The same for the bytes of an image, parsed first.
ResourceImagePlan planResourceImage(std::vector<uint8_t> stub, const std::string& label,
                                    uint32_t type = kPayloadResourceType,
                                    uint32_t id = kPayloadResourceId, const ImageEdits& edits = {});

// Streams the image: the constructor writes everything before the
// resource's bytes to `out`; write() takes the resource's bytes (throwing
// ProducerError once they exceed plan.maxResourceSize); finish() pads the
// section, patches the headers and the checksum. `out` must start empty.
class ResourceImageWriter : public ByteSink {
 public:
  ResourceImageWriter(const ResourceImagePlan& plan, PatchableSink& out);
  void write(const uint8_t* data, size_t size) override;
  // Writes the bytes of the plan's filledLater resource, as many as its
  // placeholder held (which must have been zero); before finish().
  void fillLater(const std::vector<uint8_t>& bytes);
  void finish();
  uint64_t resourceSize() const { return resourceSize_; }

 private:
  void emit(const uint8_t* data, size_t size);
  void patch32(uint64_t offset, uint32_t value);

  const ResourceImagePlan& plan_;
  PatchableSink& out_;
  PeChecksum checksum_;
  uint64_t position_ = 0;
  uint64_t resourceSize_ = 0;
};
