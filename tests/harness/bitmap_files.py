#!/usr/bin/env python3
"""BMP files for tests: a picture of one colour with a stripe of another, as a 24- or
32-bit BMP (BITMAPINFOHEADER, rows bottom-up or top-down, BI_RGB or BI_BITFIELDS), or
with any header field set otherwise, to be refused.

    bitmap_files.py OUT.bmp WIDTH HEIGHT BITS RRGGBB
"""
import struct
import sys

BI_RGB, BI_RLE8, BI_BITFIELDS = 0, 1, 3


def bitmap(width, height, bits, colour, stripe=(255, 255, 255), top_down=False, compression=BI_RGB,
           masks=(0x00FF0000, 0x0000FF00, 0x000000FF)):
    """The bytes of a BMP whose pixels are `colour` (r, g, b) but for its first row from
    the top, which is `stripe`: a picture whose dominant colour is `colour` and whose
    orientation shows."""
    stride = (width * bits + 31) // 32 * 4
    rows = []
    for y in range(height):  # from the top
        r, g, b = stripe if y == 0 else colour
        pixel = bytes((b, g, r)) + (b"\xff" if bits == 32 else b"")
        row = pixel * width if bits in (24, 32) else bytes(width * bits // 8)
        rows.append(row + bytes(stride - len(row)))
    if not top_down:
        rows.reverse()
    pixels = b"".join(rows)
    extra = struct.pack("<III", *masks) if compression == BI_BITFIELDS else b""
    header = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, compression,
                         len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(header) + len(extra)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + extra + pixels


def write_bitmap(path, *args, **kwargs):
    with open(path, "wb") as f:
        f.write(bitmap(*args, **kwargs))


if __name__ == "__main__":
    out, width, height, bits, colour = sys.argv[1:6]
    rgb = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    write_bitmap(out, int(width), int(height), int(bits), rgb)
