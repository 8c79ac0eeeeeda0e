#!/usr/bin/env python3
"""Icon files for tests: .ico files of several images, each a square of a pattern that
depends on its size and a seed, stored as a classic 32-bit DIB (BITMAPINFOHEADER of
double height, BGRA rows bottom-up, the 1-bit AND mask) or as a PNG; and the images of
an .ico file read back.

    icon_files.py OUT.ico SEED SIZE[:png] ...     e.g. icon_files.py app.ico 1 16 32 48 256:png
"""
import struct
import sys
import zlib


def _colour(x, y, size, seed):
    """A pattern of stripes and a border: (r, g, b, a)."""
    if x in (0, size - 1) or y in (0, size - 1):
        return (0, 0, 0, 255)
    if (x + y + seed) % 7 == 0:
        return (0, 0, 0, 0)  # a few transparent pixels, so the mask is not all zeros
    return ((x * 255 // size + 40 * seed) % 256, (y * 255 // size) % 256, (97 * seed) % 256, 255)


def dib_image(size, seed):
    xor = bytearray()
    for row in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = _colour(x, row, size, seed)
            xor += bytes((b, g, r, a))
    mask_row = (size + 31) // 32 * 4
    mask = bytearray()
    for row in range(size - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(size):
            if _colour(x, row, size, seed)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def png_image(size, seed):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"".join(bytes(_colour(x, y, size, seed)) for x in range(size)) for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def ico_file(images):
    """An .ico of `images`: (size, bytes) pairs; a size of 256 is written as 0."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body


def sample_ico(seed, sizes):
    """An .ico for sizes such as [16, 32, "256:png"]."""
    images = []
    for item in sizes:
        text = str(item)
        size = int(text.split(":")[0])
        images.append((size, png_image(size, seed) if text.endswith(":png") else dib_image(size, seed)))
    return ico_file(images)


def ico_images(data):
    """The images of an .ico file: [(width, height, colour count, planes, bit count, bytes)]."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert reserved == 0 and kind == 1, "not an icon file"
    images = []
    for i in range(count):
        width, height, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((width, height, colours, planes, bits, data[offset:offset + size]))
    return images


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(sample_ico(int(sys.argv[2]), sys.argv[3:]))
