// An executable's icon as the packer carries it: the images of one icon,
// read from an .ico file or from an executable's first icon group
// (RT_GROUP_ICON with its RT_ICON images), and written into a resource tree
// as the only icon there is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/pe/image.h"
#include "producer/pe/resource_tree.h"

enum : uint32_t {
  kResourceIcon = 3,        // RT_ICON: one image
  kResourceGroupIcon = 14,  // RT_GROUP_ICON: the directory of an icon's images
};

struct IconImage {
  uint8_t width = 0, height = 0;  // in pixels; 0 means 256
  uint8_t colorCount = 0;
  uint16_t planes = 0, bitCount = 0;
  std::vector<uint8_t> data;      // a DIB (BITMAPINFOHEADER, colours, mask) or a PNG
};

struct IconGroup {
  std::vector<IconImage> images;
};

// The images of the .ico file `bytes`. Throws ProducerError
// "LABEL: not a usable .ico file (REASON)".
IconGroup parseIconFile(const std::vector<uint8_t>& bytes, const std::string& label);

// The first icon group of `image` with its images. False when it has none
// (`problem` empty) or when the group cannot be used (`problem` says why:
// a damaged group, an image that is missing or named twice).
bool readIconGroup(const PeImage& image, const ByteSource& source, IconGroup& group, std::string& problem);

// Replaces every icon group and icon of `tree` by `group`: RT_GROUP_ICON 1
// and its images as RT_ICON 1..N, all language neutral.
void setIconGroup(ResourceTree& tree, const IconGroup& group);
