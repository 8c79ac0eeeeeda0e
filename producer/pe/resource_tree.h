// A PE image's resource directory as a tree of three levels (type, name,
// language), read from an image and laid out again as the contents of a new
// resource section.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/pe/image.h"

// A directory entry's key: an integer identifier or a name.
struct ResourceKey {
  bool isName = false;
  uint32_t id = 0;
  std::u16string name;
};

// The header fields of one directory table, kept as they were.
struct ResourceTableHeader {
  uint32_t characteristics = 0;
  uint32_t timeDateStamp = 0;
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
};

struct ResourceLeaf {
  uint32_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
  bool deferred = false;  // the payload: its bytes follow the section's other contents
  // Laid out with `data` as a placeholder of its final size, whose bytes
  // the writer fills in once they are known (the cached mode's record,
  // which holds the digest of the payload written after it).
  bool filledLater = false;
};

struct ResourceNameNode {
  ResourceKey key;
  ResourceTableHeader header;
  std::vector<ResourceLeaf> languages;
};

struct ResourceTypeNode {
  ResourceKey key;
  ResourceTableHeader header;
  std::vector<ResourceNameNode> names;
};

struct ResourceTree {
  ResourceTableHeader header;
  std::vector<ResourceTypeNode> types;
};

// Where one resource's data lies in the file, without reading it.
struct ResourceLocation {
  uint32_t language = 0;
  uint32_t rva = 0;
  uint32_t size = 0;
  uint32_t fileOffset = 0;
};

// Reads the whole resource directory of `image` with every resource's data.
// An image without a resource directory gives an empty tree. Throws
// ProducerError for a directory that is damaged, deeper than
// type/name/language, reaches one table or data entry twice, or whose names
// and data add up to more bytes than the file holds: the tree read (and the
// section laid out from it) stays within the size of the file.
ResourceTree readResourceTree(const PeImage& image, const ByteSource& source);

// The resources of one integer type and identifier, every language, with
// their places in the file but not their data (a payload may be gigabytes).
// Found as the system's own lookup finds a resource: the type in the root
// table, then the identifier in the type's table, then that table's
// languages; nothing else of the directory is read, so its cost is three
// tables whatever the rest of the directory holds.
std::vector<ResourceLocation> findResources(const PeImage& image, const ByteSource& source,
                                            uint32_t type, uint32_t id);

// The languages of the first resource of integer type `type` (the one that
// the system's enumeration gives first: a named one, or else the lowest
// identifier), found as findResources finds one; empty when the type has
// none.
std::vector<ResourceLocation> findFirstResource(const PeImage& image, const ByteSource& source,
                                                uint32_t type);

// The resources of integer type `type` with the identifiers `ids` (each
// once), their languages as findResources gives them, missing ones
// absent: the type's table is read once, and a language table that two of
// them share is refused as damaged (ProducerError), so the cost stays within
// the size of the file however many identifiers are asked for.
std::map<uint32_t, std::vector<ResourceLocation>> findResourcesById(const PeImage& image, const ByteSource& source,
                                                                   uint32_t type, const std::vector<uint32_t>& ids);

// Among the languages of one resource: `language` when it is there, else the
// neutral language, else the first. `found` must not be empty.
const ResourceLocation& preferredLanguage(const std::vector<ResourceLocation>& found, uint32_t language);

// The bytes of one resource.
std::vector<uint8_t> readResourceData(const ByteSource& source, const ResourceLocation& location);

// The first language of resource type/id in `tree`, or nullptr.
ResourceLeaf* findLeaf(ResourceTree& tree, uint32_t type, uint32_t id);

// Removes every resource of integer type `type`.
void removeResourceType(ResourceTree& tree, uint32_t type);

// Puts `leaf` as the only language of resource type/id: an existing
// resource of that type and identifier is replaced in every language, the
// type and the identifier are added in order when missing.
void setResource(ResourceTree& tree, uint32_t type, uint32_t id, ResourceLeaf leaf);

// The contents of a resource section for `tree` at `sectionRva`: directory
// tables, names, data entries, then each resource's data (8-byte aligned).
// At most one leaf may be deferred, and one filled later; the deferred data goes last, at
// `deferredDataOffset`, and its data entry's size field, at
// `deferredSizeOffset`, is left zero for the caller to fill in.
struct ResourceSectionLayout {
  std::vector<uint8_t> bytes;        // everything before the deferred data
  uint32_t deferredDataOffset = 0;   // equals bytes.size() when there is one
  uint32_t deferredSizeOffset = 0;
  bool hasDeferred = false;
  uint32_t filledLaterDataOffset = 0;  // where the one filledLater leaf's data lies
  bool hasFilledLater = false;
};
ResourceSectionLayout layoutResourceSection(const ResourceTree& tree, uint32_t sectionRva);
