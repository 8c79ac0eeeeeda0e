#include "producer/pe/resource_tree.h"

#include <algorithm>

#include "producer/host/errors.h"

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kMaxEntriesPerTable = 65535;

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

  struct Entry {
    ResourceKey key;
    bool isDirectory;
    uint32_t target;  // relative to the directory's start
  };

  std::vector<Entry> readTable(uint32_t relative, ResourceTableHeader& header) const {
    uint8_t fields[16];
    readAt(relative, fields, sizeof fields);
    header.characteristics = loadLe32(fields);
    header.timeDateStamp = loadLe32(fields + 4);
    header.majorVersion = loadLe16(fields + 8);
    header.minorVersion = loadLe16(fields + 10);
    uint32_t named = loadLe16(fields + 12), ids = loadLe16(fields + 14);
    if (named + ids > kMaxEntriesPerTable) fail("too many entries");
    std::vector<uint8_t> raw(8 * (named + ids));
    if (!raw.empty()) readAt(relative + 16, raw.data(), static_cast<uint32_t>(raw.size()));
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < named + ids; ++i) {
      uint32_t nameField = loadLe32(&raw[8 * i]), dataField = loadLe32(&raw[8 * i + 4]);
      Entry entry;
      entry.key.isName = (nameField & kHighBit) != 0;
      if (entry.key.isName) entry.key.name = readName(nameField & ~kHighBit);
      else entry.key.id = nameField;
      entry.isDirectory = (dataField & kHighBit) != 0;
      entry.target = dataField & ~kHighBit;
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  std::u16string readName(uint32_t relative) const {
    uint8_t lengthField[2];
    readAt(relative, lengthField, 2);
    uint16_t length = loadLe16(lengthField);
    std::vector<uint8_t> raw(2u * length);
    if (length) readAt(relative + 2, raw.data(), static_cast<uint32_t>(raw.size()));
    std::u16string name;
    for (uint16_t i = 0; i < length; ++i) name.push_back(static_cast<char16_t>(loadLe16(&raw[2 * i])));
    return name;
  }

  // A data entry: its RVA, size and code page.
  void readDataEntry(uint32_t relative, uint32_t& rva, uint32_t& size, uint32_t& codePage) const {
    uint8_t fields[16];
    readAt(relative, fields, sizeof fields);
    rva = loadLe32(fields);
    size = loadLe32(fields + 4);
    codePage = loadLe32(fields + 8);
  }
};

}  // namespace

template <typename Visit>
static void walkLanguages(const DirectoryReader& reader, ResourceTree& tree, bool readData,
                          Visit visit) {
  for (auto& typeEntry : reader.readTable(0, tree.header)) {
    if (!typeEntry.isDirectory) reader.fail("a type entry is not a directory");
    ResourceTypeNode typeNode;
    typeNode.key = typeEntry.key;
    for (auto& nameEntry : reader.readTable(typeEntry.target, typeNode.header)) {
      if (!nameEntry.isDirectory) reader.fail("a name entry is not a directory");
      ResourceNameNode nameNode;
      nameNode.key = nameEntry.key;
      for (auto& languageEntry : reader.readTable(nameEntry.target, nameNode.header)) {
        if (languageEntry.isDirectory) reader.fail("more than three levels");
        if (languageEntry.key.isName) reader.fail("a language given by name");
        ResourceLeaf leaf;
        leaf.language = languageEntry.key.id;
        uint32_t rva, size;
        reader.readDataEntry(languageEntry.target, rva, size, leaf.codePage);
        uint32_t offset;
        if (!reader.image.rvaToOffset(rva, size, offset)) reader.fail("data outside the image's data");
        visit(typeNode.key, nameNode.key, leaf.language, rva, size, offset);
        if (readData) {
          leaf.data.resize(size);
          if (size) reader.source.read(offset, leaf.data.data(), size);
        }
        nameNode.languages.push_back(std::move(leaf));
      }
      typeNode.names.push_back(std::move(nameNode));
    }
    tree.types.push_back(std::move(typeNode));
  }
}

ResourceTree readResourceTree(const PeImage& image, const ByteSource& source) {
  ResourceTree tree;
  PeDataDirectory directory = image.directory(kDirectoryResource);
  if (directory.address == 0) return tree;
  DirectoryReader reader{image, source, directory.address};
  walkLanguages(reader, tree, true, [](const ResourceKey&, const ResourceKey&, uint32_t, uint32_t,
                                       uint32_t, uint32_t) {});
  return tree;
}

std::vector<ResourceLocation> findResources(const PeImage& image, const ByteSource& source,
                                            uint32_t type, uint32_t id) {
  std::vector<ResourceLocation> found;
  PeDataDirectory directory = image.directory(kDirectoryResource);
  if (directory.address == 0) return found;
  DirectoryReader reader{image, source, directory.address};
  ResourceTree tree;
  walkLanguages(reader, tree, false,
                [&](const ResourceKey& typeKey, const ResourceKey& nameKey, uint32_t language,
                    uint32_t rva, uint32_t size, uint32_t offset) {
                  if (!typeKey.isName && typeKey.id == type && !nameKey.isName && nameKey.id == id) {
                    found.push_back({language, rva, size, offset});
                  }
                });
  return found;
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
  storeLe32(&out[at], header.characteristics);
  storeLe32(&out[at + 4], header.timeDateStamp);
  storeLe16(&out[at + 8], header.majorVersion);
  storeLe16(&out[at + 10], header.minorVersion);
  storeLe16(&out[at + 12], named);
  storeLe16(&out[at + 14], ids);
}

template <typename Node>
static uint16_t countNamed(const std::vector<Node>& nodes) {
  return static_cast<uint16_t>(std::count_if(nodes.begin(), nodes.end(),
                                             [](const Node& n) { return n.key.isName; }));
}

ResourceSectionLayout layoutResourceSection(const ResourceTree& tree, uint32_t sectionRva) {
  // Sizes of each region, in the order they are written.
  uint32_t tables = 16 + 8 * static_cast<uint32_t>(tree.types.size());
  uint32_t strings = 0, dataEntries = 0;
  auto addName = [&](const ResourceKey& key) {
    if (key.isName) strings += 2 + 2 * static_cast<uint32_t>(key.name.size());
  };
  for (const auto& type : tree.types) {
    addName(type.key);
    tables += 16 + 8 * static_cast<uint32_t>(type.names.size());
    for (const auto& name : type.names) {
      addName(name.key);
      tables += 16 + 8 * static_cast<uint32_t>(name.languages.size());
      dataEntries += 16 * static_cast<uint32_t>(name.languages.size());
    }
  }
  uint32_t stringsStart = tables;
  uint32_t entriesStart = alignUp(stringsStart + strings, 4);
  uint32_t dataStart = alignUp(entriesStart + dataEntries, 8);

  ResourceSectionLayout layout;
  std::vector<uint8_t>& out = layout.bytes;
  out.assign(dataStart, 0);
  uint32_t nextTable = 16 + 8 * static_cast<uint32_t>(tree.types.size());
  uint32_t nextString = stringsStart, nextEntry = entriesStart, nextData = dataStart;

  auto putKey = [&](uint32_t at, const ResourceKey& key) {
    if (!key.isName) {
      storeLe32(&out[at], key.id);
      return;
    }
    storeLe32(&out[at], kHighBit | nextString);
    storeLe16(&out[nextString], static_cast<uint16_t>(key.name.size()));
    for (size_t i = 0; i < key.name.size(); ++i) storeLe16(&out[nextString + 2 + 2 * i], key.name[i]);
    nextString += 2 + 2 * static_cast<uint32_t>(key.name.size());
  };

  putTableHeader(out, 0, tree.header, countNamed(tree.types),
                 static_cast<uint16_t>(tree.types.size() - countNamed(tree.types)));
  // Tables breadth first: the root's entries point at the type tables,
  // which come next, then every name table.
  std::vector<std::pair<const ResourceNameNode*, uint32_t>> nameTables;
  for (size_t t = 0; t < tree.types.size(); ++t) {
    const auto& type = tree.types[t];
    uint32_t typeTable = nextTable;
    nextTable += 16 + 8 * static_cast<uint32_t>(type.names.size());
    putKey(16 + 8 * static_cast<uint32_t>(t), type.key);
    storeLe32(&out[16 + 8 * t + 4], kHighBit | typeTable);
    putTableHeader(out, typeTable, type.header, countNamed(type.names),
                   static_cast<uint16_t>(type.names.size() - countNamed(type.names)));
    for (size_t n = 0; n < type.names.size(); ++n) {
      putKey(typeTable + 16 + 8 * static_cast<uint32_t>(n), type.names[n].key);
      nameTables.push_back({&type.names[n], typeTable + 16 + 8 * static_cast<uint32_t>(n) + 4});
    }
  }
  const ResourceLeaf* deferred = nullptr;
  uint32_t deferredEntry = 0;
  for (auto& [name, linkField] : nameTables) {
    uint32_t nameTable = nextTable;
    nextTable += 16 + 8 * static_cast<uint32_t>(name->languages.size());
    storeLe32(&out[linkField], kHighBit | nameTable);
    putTableHeader(out, nameTable, name->header, 0, static_cast<uint16_t>(name->languages.size()));
    for (size_t l = 0; l < name->languages.size(); ++l) {
      const ResourceLeaf& leaf = name->languages[l];
      uint32_t at = nameTable + 16 + 8 * static_cast<uint32_t>(l);
      storeLe32(&out[at], leaf.language);
      storeLe32(&out[at + 4], nextEntry);
      storeLe32(&out[nextEntry + 8], leaf.codePage);
      if (leaf.deferred) {
        if (deferred) throw ProducerError("internal error: two deferred resources");
        deferred = &leaf;
        deferredEntry = nextEntry;
      } else {
        storeLe32(&out[nextEntry], sectionRva + nextData);
        storeLe32(&out[nextEntry + 4], static_cast<uint32_t>(leaf.data.size()));
        out.resize(nextData);
        out.insert(out.end(), leaf.data.begin(), leaf.data.end());
        nextData = alignUp(static_cast<uint32_t>(out.size()), 8);
        out.resize(nextData, 0);
      }
      nextEntry += 16;
    }
  }
  if (deferred) {
    layout.hasDeferred = true;
    layout.deferredDataOffset = static_cast<uint32_t>(out.size());
    layout.deferredSizeOffset = deferredEntry + 4;
    storeLe32(&out[deferredEntry], sectionRva + layout.deferredDataOffset);
  }
  return layout;
}
