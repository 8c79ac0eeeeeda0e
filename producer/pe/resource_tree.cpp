#include "producer/pe/resource_tree.h"

#include <algorithm>
#include <unordered_set>

#include "producer/host/errors.h"
#include "producer/pe/pe_format.h"

// The bytes of a directory table with `entries` entries, and of a name of
// `units` UTF-16 units.
static uint32_t tableBytes(size_t entries) {
  return kResourceTableHeaderSize + kResourceEntrySize * static_cast<uint32_t>(entries);
}
static uint64_t nameBytes(size_t units) { return kResourceNameLengthSize + kResourceNameUnitSize * uint64_t(units); }

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// The most entries a table may hold here (each count alone may reach
// 65535), so that one table costs at most 512 KiB.
constexpr uint32_t kMaxEntriesPerTable = 65535;

// One entry of a directory table as it lies in the file: a name is only
// its offset until someone asks for it.
struct TableEntry {
  bool isName = false;
  uint32_t idOrNameOffset = 0;
  bool isDirectory = false;
  uint32_t target = 0;  // relative to the directory's start
};

struct DirectoryReader {
  const PeImage& image;
  const ByteSource& source;
  uint32_t baseRva;

  [[noreturn]] void fail(const std::string& reason) const {
    throw ProducerError(image.label + ": damaged resource directory (" + reason + ")");
  }

  void readAt(uint32_t relative, void* data, uint32_t size) const {
    uint32_t offset;
    if (uint64_t(baseRva) + relative > 0xFFFFFFFFu ||
        !image.rvaToOffset(baseRva + relative, size, offset)) {
      fail("an entry points outside the image's data");
    }
    source.read(offset, data, size);
  }

  // A table's header and its entries (at most 65535, so at most 512 KiB).
  std::vector<TableEntry> readTable(uint32_t relative, ResourceTableHeader& header) const {
    uint8_t fields[kResourceTableHeaderSize];
    readAt(relative, fields, sizeof fields);
    header.characteristics = loadLe32(fields + kResourceTableCharacteristics);
    header.timeDateStamp = loadLe32(fields + kResourceTableTimeDateStamp);
    header.majorVersion = loadLe16(fields + kResourceTableMajorVersion);
    header.minorVersion = loadLe16(fields + kResourceTableMinorVersion);
    uint32_t named = loadLe16(fields + kResourceTableNamedCount), ids = loadLe16(fields + kResourceTableIdCount);
    if (named + ids > kMaxEntriesPerTable) fail("too many entries");
    std::vector<uint8_t> raw(kResourceEntrySize * (named + ids));
    if (!raw.empty()) readAt(relative + kResourceTableHeaderSize, raw.data(), static_cast<uint32_t>(raw.size()));
    std::vector<TableEntry> entries(named + ids);
    for (uint32_t i = 0; i < named + ids; ++i) {
      const uint8_t* entry = &raw[kResourceEntrySize * i];
      uint32_t nameField = loadLe32(entry + kResourceEntryName), targetField = loadLe32(entry + kResourceEntryTarget);
      entries[i].isName = (nameField & kResourceNameIsString) != 0;
      entries[i].idOrNameOffset = nameField & ~kResourceNameIsString;
      entries[i].isDirectory = (targetField & kResourceTargetIsTable) != 0;
      entries[i].target = targetField & ~kResourceTargetIsTable;
    }
    return entries;
  }

  std::u16string readName(uint32_t relative) const {
    uint8_t lengthField[kResourceNameLengthSize];
    readAt(relative, lengthField, sizeof lengthField);
    uint16_t length = loadLe16(lengthField);
    std::vector<uint8_t> raw(kResourceNameUnitSize * length);
    if (length) readAt(relative + kResourceNameLengthSize, raw.data(), static_cast<uint32_t>(raw.size()));
    std::u16string name;
    for (uint16_t i = 0; i < length; ++i) {
      name.push_back(static_cast<char16_t>(loadLe16(&raw[kResourceNameUnitSize * i])));
    }
    return name;
  }

  // A data entry: where its data lies, checked to be inside the image.
  ResourceLocation readDataEntry(uint32_t relative, uint32_t language, uint32_t& codePage) const {
    uint8_t fields[kResourceDataEntrySize];
    readAt(relative, fields, sizeof fields);
    ResourceLocation location;
    location.language = language;
    location.rva = loadLe32(fields + kResourceDataAddress);
    location.size = loadLe32(fields + kResourceDataSize);
    codePage = loadLe32(fields + kResourceDataCodePage);
    if (!image.rvaToOffset(location.rva, location.size, location.fileOffset)) {
      fail("data outside the image's data");
    }
    return location;
  }

  // The subdirectory of the entry with integer key `id` in the table at
  // `relative`, as the system's lookup finds it: the first integer entry
  // with that key. False when there is none.
  bool findSubdirectory(uint32_t relative, uint32_t id, uint32_t& subdirectory) const {
    ResourceTableHeader ignored;
    for (const TableEntry& entry : readTable(relative, ignored)) {
      if (entry.isName || entry.idOrNameOffset != id) continue;
      if (!entry.isDirectory) fail("an entry above the language level is not a directory");
      subdirectory = entry.target;
      return true;
    }
    return false;
  }

  // The data entries of the language table at `relative`.
  std::vector<ResourceLocation> readLanguages(uint32_t relative) const {
    std::vector<ResourceLocation> found;
    ResourceTableHeader ignored;
    for (const TableEntry& entry : readTable(relative, ignored)) {
      if (entry.isDirectory) fail("more than three levels");
      if (entry.isName) fail("a language given by name");
      uint32_t codePage;
      found.push_back(readDataEntry(entry.target, entry.idOrNameOffset, codePage));
    }
    return found;
  }
};

// The whole tree is read once per table and once per data entry: a table or
// data entry that two entries point at would make the tree (and the section
// written from it) grow with the product of the tables' sizes, so it is
// refused, and so is a tree whose names and data add up to more bytes than
// the file holds (which only sharing can do).
struct TreeWalk {
  const DirectoryReader& reader;
  std::unordered_set<uint32_t> tables, dataEntries;
  uint64_t bytesTaken = 0;

  std::vector<TableEntry> table(uint32_t relative, ResourceTableHeader& header) {
    if (!tables.insert(relative).second) reader.fail("a directory table is reached twice");
    return reader.readTable(relative, header);
  }

  void take(uint64_t bytes) {
    bytesTaken += bytes;
    if (bytesTaken > reader.source.size()) {
      reader.fail("its names and data add up to more than the file's " + std::to_string(reader.source.size()) +
                  " bytes");
    }
  }

  ResourceKey key(const TableEntry& entry) {
    ResourceKey key;
    key.isName = entry.isName;
    if (!entry.isName) {
      key.id = entry.idOrNameOffset;
      return key;
    }
    key.name = reader.readName(entry.idOrNameOffset);
    take(nameBytes(key.name.size()));
    return key;
  }

  ResourceLeaf leaf(const TableEntry& entry) {
    if (entry.isDirectory) reader.fail("more than three levels");
    if (entry.isName) reader.fail("a language given by name");
    if (!dataEntries.insert(entry.target).second) reader.fail("a data entry is reached twice");
    ResourceLeaf leaf;
    leaf.language = entry.idOrNameOffset;
    ResourceLocation location = reader.readDataEntry(entry.target, leaf.language, leaf.codePage);
    take(location.size);
    leaf.data.resize(location.size);
    if (location.size) reader.source.read(location.fileOffset, leaf.data.data(), location.size);
    return leaf;
  }
};

}  // namespace

ResourceTree readResourceTree(const PeImage& image, const ByteSource& source) {
  ResourceTree tree;
  PeDataDirectory directory = image.directory(kDirectoryResource);
  if (directory.address == 0) return tree;
  DirectoryReader reader{image, source, directory.address};
  TreeWalk walk{reader, {}, {}, 0};
  for (const TableEntry& typeEntry : walk.table(0, tree.header)) {
    if (!typeEntry.isDirectory) reader.fail("a type entry is not a directory");
    ResourceTypeNode typeNode;
    typeNode.key = walk.key(typeEntry);
    for (const TableEntry& nameEntry : walk.table(typeEntry.target, typeNode.header)) {
      if (!nameEntry.isDirectory) reader.fail("a name entry is not a directory");
      ResourceNameNode nameNode;
      nameNode.key = walk.key(nameEntry);
      for (const TableEntry& languageEntry : walk.table(nameEntry.target, nameNode.header)) {
        nameNode.languages.push_back(walk.leaf(languageEntry));
      }
      typeNode.names.push_back(std::move(nameNode));
    }
    tree.types.push_back(std::move(typeNode));
  }
  return tree;
}

std::vector<ResourceLocation> findResources(const PeImage& image, const ByteSource& source,
                                            uint32_t type, uint32_t id) {
  PeDataDirectory directory = image.directory(kDirectoryResource);
  if (directory.address == 0) return {};
  DirectoryReader reader{image, source, directory.address};
  uint32_t typeTable, nameTable;
  if (!reader.findSubdirectory(0, type, typeTable) || !reader.findSubdirectory(typeTable, id, nameTable)) {
    return {};
  }
  return reader.readLanguages(nameTable);
}

std::vector<ResourceLocation> findFirstResource(const PeImage& image, const ByteSource& source,
                                                uint32_t type) {
  PeDataDirectory directory = image.directory(kDirectoryResource);
  if (directory.address == 0) return {};
  DirectoryReader reader{image, source, directory.address};
  uint32_t typeTable;
  if (!reader.findSubdirectory(0, type, typeTable)) return {};
  ResourceTableHeader ignored;
  std::vector<TableEntry> names = reader.readTable(typeTable, ignored);
  if (names.empty()) return {};
  if (!names.front().isDirectory) reader.fail("an entry above the language level is not a directory");
  return reader.readLanguages(names.front().target);
}

std::map<uint32_t, std::vector<ResourceLocation>> findResourcesById(const PeImage& image, const ByteSource& source,
                                                                   uint32_t type, const std::vector<uint32_t>& ids) {
  std::map<uint32_t, std::vector<ResourceLocation>> found;
  PeDataDirectory directory = image.directory(kDirectoryResource);
  if (directory.address == 0) return found;
  DirectoryReader reader{image, source, directory.address};
  uint32_t typeTable;
  if (!reader.findSubdirectory(0, type, typeTable)) return found;
  // The first entry of each identifier, as the system's lookup takes it.
  std::map<uint32_t, uint32_t> languageTables;
  ResourceTableHeader ignored;
  for (const TableEntry& entry : reader.readTable(typeTable, ignored)) {
    if (entry.isName || languageTables.count(entry.idOrNameOffset)) continue;
    if (!entry.isDirectory) reader.fail("an entry above the language level is not a directory");
    languageTables[entry.idOrNameOffset] = entry.target;
  }
  std::unordered_set<uint32_t> tablesRead;
  for (uint32_t id : ids) {
    auto table = languageTables.find(id);
    if (table == languageTables.end() || found.count(id)) continue;
    if (!tablesRead.insert(table->second).second) reader.fail("a directory table is reached twice");
    found[id] = reader.readLanguages(table->second);
  }
  return found;
}

const ResourceLocation& preferredLanguage(const std::vector<ResourceLocation>& found, uint32_t language) {
  for (const ResourceLocation& location : found) {
    if (location.language == language) return location;
  }
  for (const ResourceLocation& location : found) {
    if (location.language == 0) return location;
  }
  return found.front();
}

std::vector<uint8_t> readResourceData(const ByteSource& source, const ResourceLocation& location) {
  std::vector<uint8_t> data(location.size);
  if (!data.empty()) source.read(location.fileOffset, data.data(), data.size());
  return data;
}

// ---------------------------------------------------------------------------
// Changing
// ---------------------------------------------------------------------------

// The position for integer key `id` among `nodes`: named entries come first,
// integer ones follow in ascending order.
template <typename Node>
static typename std::vector<Node>::iterator findOrInsert(std::vector<Node>& nodes, uint32_t id) {
  auto it = nodes.begin();
  while (it != nodes.end() && (it->key.isName || it->key.id < id)) ++it;
  if (it != nodes.end() && it->key.id == id) return it;
  Node node;
  node.key.id = id;
  return nodes.insert(it, std::move(node));
}

ResourceLeaf* findLeaf(ResourceTree& tree, uint32_t type, uint32_t id) {
  for (ResourceTypeNode& typeNode : tree.types) {
    if (typeNode.key.isName || typeNode.key.id != type) continue;
    for (ResourceNameNode& nameNode : typeNode.names) {
      if (!nameNode.key.isName && nameNode.key.id == id && !nameNode.languages.empty()) {
        return &nameNode.languages.front();
      }
    }
  }
  return nullptr;
}

void removeResourceType(ResourceTree& tree, uint32_t type) {
  tree.types.erase(std::remove_if(tree.types.begin(), tree.types.end(),
                                  [type](const ResourceTypeNode& node) { return !node.key.isName && node.key.id == type; }),
                   tree.types.end());
}

void setResource(ResourceTree& tree, uint32_t type, uint32_t id, ResourceLeaf leaf) {
  auto typeNode = findOrInsert(tree.types, type);
  auto nameNode = findOrInsert(typeNode->names, id);
  nameNode->languages.clear();
  nameNode->languages.push_back(std::move(leaf));
}

// ---------------------------------------------------------------------------
// Laying out
// ---------------------------------------------------------------------------

static void putTableHeader(std::vector<uint8_t>& out, uint32_t at, const ResourceTableHeader& header,
                           uint16_t named, uint16_t ids) {
  uint8_t* fields = &out[at];
  storeLe32(fields + kResourceTableCharacteristics, header.characteristics);
  storeLe32(fields + kResourceTableTimeDateStamp, header.timeDateStamp);
  storeLe16(fields + kResourceTableMajorVersion, header.majorVersion);
  storeLe16(fields + kResourceTableMinorVersion, header.minorVersion);
  storeLe16(fields + kResourceTableNamedCount, named);
  storeLe16(fields + kResourceTableIdCount, ids);
}

template <typename Node>
static uint16_t countNamed(const std::vector<Node>& nodes) {
  return static_cast<uint16_t>(std::count_if(nodes.begin(), nodes.end(),
                                             [](const Node& n) { return n.key.isName; }));
}

// Where entry `index` of the table at `table` lies.
static uint32_t entryAt(uint32_t table, size_t index) {
  return table + kResourceTableHeaderSize + kResourceEntrySize * static_cast<uint32_t>(index);
}

ResourceSectionLayout layoutResourceSection(const ResourceTree& tree, uint32_t sectionRva) {
  // Sizes of each region, in the order they are written.
  uint32_t tables = tableBytes(tree.types.size());
  uint32_t strings = 0, dataEntries = 0;
  auto addName = [&](const ResourceKey& key) {
    if (key.isName) strings += static_cast<uint32_t>(nameBytes(key.name.size()));
  };
  for (const auto& type : tree.types) {
    addName(type.key);
    tables += tableBytes(type.names.size());
    for (const auto& name : type.names) {
      addName(name.key);
      tables += tableBytes(name.languages.size());
      dataEntries += kResourceDataEntrySize * static_cast<uint32_t>(name.languages.size());
    }
  }
  // The names' units are 2-byte aligned, the data entries 4-byte aligned,
  // each resource's data 8-byte aligned.
  uint32_t stringsStart = tables;
  uint32_t entriesStart = alignUp(stringsStart + strings, 4);
  uint32_t dataStart = alignUp(entriesStart + dataEntries, 8);

  ResourceSectionLayout layout;
  std::vector<uint8_t>& out = layout.bytes;
  out.assign(dataStart, 0);
  uint32_t nextTable = tableBytes(tree.types.size());
  uint32_t nextString = stringsStart, nextEntry = entriesStart, nextData = dataStart;

  auto putKey = [&](uint32_t at, const ResourceKey& key) {
    if (!key.isName) {
      storeLe32(&out[at + kResourceEntryName], key.id);
      return;
    }
    storeLe32(&out[at + kResourceEntryName], kResourceNameIsString | nextString);
    storeLe16(&out[nextString], static_cast<uint16_t>(key.name.size()));
    for (size_t i = 0; i < key.name.size(); ++i) {
      storeLe16(&out[nextString + kResourceNameLengthSize + kResourceNameUnitSize * i], key.name[i]);
    }
    nextString += static_cast<uint32_t>(nameBytes(key.name.size()));
  };

  putTableHeader(out, 0, tree.header, countNamed(tree.types),
                 static_cast<uint16_t>(tree.types.size() - countNamed(tree.types)));
  // Tables breadth first: the root's entries point at the type tables,
  // which come next, then every name table.
  std::vector<std::pair<const ResourceNameNode*, uint32_t>> nameTables;
  for (size_t t = 0; t < tree.types.size(); ++t) {
    const auto& type = tree.types[t];
    uint32_t typeTable = nextTable;
    nextTable += tableBytes(type.names.size());
    putKey(entryAt(0, t), type.key);
    storeLe32(&out[entryAt(0, t) + kResourceEntryTarget], kResourceTargetIsTable | typeTable);
    putTableHeader(out, typeTable, type.header, countNamed(type.names),
                   static_cast<uint16_t>(type.names.size() - countNamed(type.names)));
    for (size_t n = 0; n < type.names.size(); ++n) {
      putKey(entryAt(typeTable, n), type.names[n].key);
      nameTables.push_back({&type.names[n], entryAt(typeTable, n) + kResourceEntryTarget});
    }
  }
  const ResourceLeaf* deferred = nullptr;
  uint32_t deferredEntry = 0;
  for (auto& [name, linkField] : nameTables) {
    uint32_t nameTable = nextTable;
    nextTable += tableBytes(name->languages.size());
    storeLe32(&out[linkField], kResourceTargetIsTable | nameTable);
    putTableHeader(out, nameTable, name->header, 0, static_cast<uint16_t>(name->languages.size()));
    for (size_t l = 0; l < name->languages.size(); ++l) {
      const ResourceLeaf& leaf = name->languages[l];
      uint32_t at = entryAt(nameTable, l);
      storeLe32(&out[at + kResourceEntryName], leaf.language);
      storeLe32(&out[at + kResourceEntryTarget], nextEntry);
      storeLe32(&out[nextEntry + kResourceDataCodePage], leaf.codePage);
      if (leaf.deferred) {
        if (deferred) throw ProducerError("internal error: two deferred resources");
        deferred = &leaf;
        deferredEntry = nextEntry;
      } else {
        storeLe32(&out[nextEntry + kResourceDataAddress], sectionRva + nextData);
        storeLe32(&out[nextEntry + kResourceDataSize], static_cast<uint32_t>(leaf.data.size()));
        out.resize(nextData);
        if (leaf.filledLater) {
          if (layout.hasFilledLater) throw ProducerError("internal error: two resources filled in later");
          layout.hasFilledLater = true;
          layout.filledLaterDataOffset = nextData;
        }
        out.insert(out.end(), leaf.data.begin(), leaf.data.end());
        nextData = alignUp(static_cast<uint32_t>(out.size()), 8);
        out.resize(nextData, 0);
      }
      nextEntry += kResourceDataEntrySize;
    }
  }
  if (deferred) {
    layout.hasDeferred = true;
    layout.deferredDataOffset = static_cast<uint32_t>(out.size());
    layout.deferredSizeOffset = deferredEntry + kResourceDataSize;
    storeLe32(&out[deferredEntry + kResourceDataAddress], sectionRva + layout.deferredDataOffset);
  }
  return layout;
}
