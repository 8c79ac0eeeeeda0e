#!/usr/bin/env python3
"""Draws the launcher's icon and writes it as a .ico file.

One image, 48 x 48 pixels, 32 bits per pixel (BGRA with an alpha channel),
stored the classic way as a DIB: a BITMAPINFOHEADER of double height, the
colour rows bottom-up, then the 1-bit AND mask. The picture is ours: a rounded
teal square holding a white box with a folded lid and a downward arrow, for a
bundle that unpacks itself.

usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

SIZE = 48


def inside_rounded_square(x, y, margin, radius):
    lo, hi = margin, SIZE - 1 - margin
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def pixel(x, y):
    """The colour at (x, y), y growing downwards, as (r, g, b, a)."""
    if not inside_rounded_square(x, y, 2, 8):
        return (0, 0, 0, 0)
    # Box body.
    if 13 <= x <= 34 and 22 <= y <= 38:
        # The arrow, in the background colour, cut out of the box.
        if 22 <= x <= 25 and 24 <= y <= 31:
            return (16, 120, 128, 255)
        if 32 <= y <= 36 and abs(x - 23.5) <= 36 - y + 0.5:
            return (16, 120, 128, 255)
        return (250, 250, 245, 255)
    # The lid, folded open above the box.
    if 11 <= x <= 36 and 15 <= y <= 19 and abs(x - 23.5) <= 12.5 - (19 - y) * 0.6:
        return (230, 236, 232, 255)
    shade = 140 - (y * 40) // SIZE
    return (16, shade, 128 + (x * 20) // SIZE, 255)


def ico_bytes():
    xor = bytearray()
    for row in range(SIZE - 1, -1, -1):  # DIB rows are stored bottom-up
        for x in range(SIZE):
            r, g, b, a = pixel(x, row)
            xor += bytes((b, g, r, a))
    mask_row = ((SIZE + 31) // 32) * 4
    and_mask = bytearray()
    for row in range(SIZE - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(SIZE):
            if pixel(x, row)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return icondir + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(ico_bytes())


if __name__ == "__main__":
    main()
