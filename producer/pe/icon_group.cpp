#include "producer/pe/icon_group.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "producer/host/errors.h"

namespace {

constexpr size_t kDirectoryHeader = 6;  // reserved, type (1 = icon), count
constexpr size_t kFileEntry = 16;       // .ico: ... bytes in the image, its file offset
constexpr size_t kGroupEntry = 14;      // RT_GROUP_ICON: ... bytes in the image, its RT_ICON id
constexpr uint16_t kTypeIcon = 1;
constexpr uint16_t kTypeCursor = 2;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Whether `data` is an image that an icon may hold: a PNG, or a DIB whose
// header is one of the BITMAPINFOHEADER family.
bool isIconImage(const std::vector<uint8_t>& data) {
  if (data.size() >= sizeof kPngSignature && std::memcmp(data.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return true;
  }
  if (data.size() < 40) return false;
  uint32_t headerSize = loadLe32(data.data());
  return headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
}

// The fields that an .ico entry and a group entry share, from the first 12
// bytes of either.
IconImage imageFields(const uint8_t* entry) {
  IconImage image;
  image.width = entry[0];
  image.height = entry[1];
  image.colorCount = entry[2];
  image.planes = loadLe16(entry + 4);
  image.bitCount = loadLe16(entry + 6);
  return image;
}

}  // namespace

IconGroup parseIconFile(const std::vector<uint8_t>& bytes, const std::string& label) {
  auto refuse = [&](const std::string& reason) -> IconGroup {
    throw ProducerError(label + ": not a usable .ico file (" + reason + ")");
  };
  if (bytes.size() < kDirectoryHeader) return refuse("shorter than its 6-byte header");
  uint16_t type = loadLe16(&bytes[2]), count = loadLe16(&bytes[4]);
  if (loadLe16(&bytes[0]) != 0 || (type != kTypeIcon && type != kTypeCursor)) return refuse("no icon header");
  if (type == kTypeCursor) return refuse("a cursor, not an icon");
  if (count == 0) return refuse("it holds no image");
  size_t tableEnd = kDirectoryHeader + kFileEntry * count;
  if (tableEnd > bytes.size()) return refuse("its directory of " + std::to_string(count) + " images is cut off");
  IconGroup group;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &bytes[kDirectoryHeader + kFileEntry * i];
    uint64_t size = loadLe32(entry + 8), offset = loadLe32(entry + 12);
    std::string which = "image " + std::to_string(i + 1);
    if (size == 0) return refuse(which + " is empty");
    if (offset < tableEnd || offset + size > bytes.size()) return refuse(which + " lies outside the file");
    IconImage image = imageFields(entry);
    image.data.assign(bytes.begin() + static_cast<ptrdiff_t>(offset),
                      bytes.begin() + static_cast<ptrdiff_t>(offset + size));
    if (!isIconImage(image.data)) return refuse(which + " is neither a PNG nor a DIB");
    group.images.push_back(std::move(image));
  }
  return group;
}

bool readIconGroup(const PeImage& image, const ByteSource& source, IconGroup& group, std::string& problem) {
  problem.clear();
  std::vector<ResourceLocation> groups = findFirstResource(image, source, kResourceGroupIcon);
  if (groups.empty()) return false;
  const ResourceLocation& chosen = preferredLanguage(groups, 0);
  std::vector<uint8_t> directory = readResourceData(source, chosen);
  if (directory.size() < kDirectoryHeader || loadLe16(&directory[0]) != 0 ||
      loadLe16(&directory[2]) != kTypeIcon) {
    problem = "its icon group is damaged";
    return false;
  }
  uint16_t count = loadLe16(&directory[4]);
  if (count == 0 || directory.size() < kDirectoryHeader + kGroupEntry * count) {
    problem = "its icon group is damaged";
    return false;
  }
  // Every image is read once, and all of them together cannot be larger
  // than the file they come from.
  std::vector<uint32_t> ids;
  std::set<uint32_t> seen;
  for (size_t i = 0; i < count; ++i) {
    uint16_t id = loadLe16(&directory[kDirectoryHeader + kGroupEntry * i + 12]);
    if (!seen.insert(id).second) {
      problem = "its icon group names image " + std::to_string(id) + " twice";
      return false;
    }
    ids.push_back(id);
  }
  std::map<uint32_t, std::vector<ResourceLocation>> images = findResourcesById(image, source, kResourceIcon, ids);
  uint64_t total = 0;
  group.images.clear();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &directory[kDirectoryHeader + kGroupEntry * i];
    uint16_t id = loadLe16(entry + 12);
    auto found = images.find(id);
    if (found == images.end() || found->second.empty()) {
      problem = "its icon group names image " + std::to_string(id) + ", which it does not hold";
      return false;
    }
    IconImage icon = imageFields(entry);
    icon.data = readResourceData(source, preferredLanguage(found->second, chosen.language));
    total += icon.data.size();
    if (!isIconImage(icon.data) || total > source.size()) {
      problem = "its icon image " + std::to_string(id) + " is damaged";
      return false;
    }
    group.images.push_back(std::move(icon));
  }
  return true;
}

void setIconGroup(ResourceTree& tree, const IconGroup& group) {
  removeResourceType(tree, kResourceGroupIcon);
  removeResourceType(tree, kResourceIcon);
  ResourceLeaf directory;
  directory.data.resize(kDirectoryHeader + kGroupEntry * group.images.size());
  storeLe16(&directory.data[2], kTypeIcon);
  storeLe16(&directory.data[4], static_cast<uint16_t>(group.images.size()));
  for (size_t i = 0; i < group.images.size(); ++i) {
    const IconImage& image = group.images[i];
    uint16_t id = static_cast<uint16_t>(i + 1);
    uint8_t* entry = &directory.data[kDirectoryHeader + kGroupEntry * i];
    entry[0] = image.width;
    entry[1] = image.height;
    entry[2] = image.colorCount;
    storeLe16(entry + 4, image.planes);
    storeLe16(entry + 6, image.bitCount);
    storeLe32(entry + 8, static_cast<uint32_t>(image.data.size()));
    storeLe16(entry + 12, id);
    ResourceLeaf leaf;
    leaf.data = image.data;
    setResource(tree, kResourceIcon, id, std::move(leaf));
  }
  setResource(tree, kResourceGroupIcon, 1, std::move(directory));
}
