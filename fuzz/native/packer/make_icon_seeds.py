#!/usr/bin/env python3
"""Seeds for the --icon reader's fuzz target: .ico files made by the tests' icon writer
(tests/harness/icon_files.py), of DIB and PNG images, one image and several, and one
whose directory entries give every field a value of its own (a width unlike the height,
a colour count, planes and bit count), so that a field written or read in the wrong
place shows.

    make_icon_seeds.py OUT_DIR
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "harness"))
import icon_files  # noqa: E402


def fields_of_their_own():
    """Two DIB images whose entries say 16x32 with 16 colours at 4 bits, and 48x24 at
    8 bits, with two planes each."""
    images = [icon_files.dib_image(4, 1), icon_files.dib_image(5, 2)]
    fields = [(16, 32, 16, 2, 4), (48, 24, 0, 2, 8)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (width, height, colours, planes, bits), data in zip(fields, images):
        out += struct.pack("<BBBBHHII", width, height, colours, 0, planes, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {
        "one-dib.ico": icon_files.sample_ico(1, [16]),
        "one-png.ico": icon_files.sample_ico(2, ["16:png"]),
        "dib-and-png.ico": icon_files.sample_ico(3, [8, "16:png", 4]),
        "four-sizes.ico": icon_files.sample_ico(4, [1, 2, 3, "5:png"]),
        "fields-of-their-own.ico": fields_of_their_own(),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
