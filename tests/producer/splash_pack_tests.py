#!/usr/bin/env python3
"""pack --splash from the outside: a 24- or 32-bit BMP (rows bottom-up or top-down,
BI_RGB or BI_BITFIELDS with the plain masks) becomes a splash record, RT_RCDATA 29,
read back with pefile: its size, its pixels rows from the top, and the payload's
declared total; every other file is refused with status 2, one line naming it and the
reason, and no output; a console launcher is refused, --windows makes it a GUI one."""
import os
import shutil
import struct
import sys
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from bitmap_files import BI_BITFIELDS, BI_RLE8, bitmap  # noqa: E402
from e2e_common import arguments, run, scratch  # noqa: E402

ARGS = None
SPLASH_ID = 29
RED, WHITE = (200, 30, 40), (255, 255, 255)


def splash_record(exe):
    """The bytes of RT_RCDATA 29, or None."""
    pe = pefile.PE(exe)
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != 10:
            continue
        for entry in kind.directory.entries:
            if entry.id == SPLASH_ID:
                data = entry.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def declared_total(folder):
    return sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(folder) for n in names)


class SplashPack(unittest.TestCase):
    def setUp(self):
        self.work = scratch()
        self.out = os.path.join(self.work, "out.exe")

    def tearDown(self):
        shutil.rmtree(self.work)

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def pack(self, splash, *options):
        return run([ARGS.tool, "pack", ARGS.app, "-o", self.out, "--stub", ARGS.stub, "--fast", "--quiet",
                    "--splash", splash] + list(options))

    def test_a_bmp_becomes_the_record_rows_from_the_top(self):
        cases = [
            ("24-bit, bottom-up", dict(bits=24)),
            ("32-bit, top-down", dict(bits=32, top_down=True)),
            ("32-bit BI_BITFIELDS", dict(bits=32, compression=BI_BITFIELDS)),
            ("24-bit, rows padded", dict(bits=24, width=5)),
        ]
        for what, options in cases:
            with self.subTest(what):
                width = options.pop("width", 6)
                splash = self.write("s.bmp", bitmap(width, 4, colour=RED, stripe=WHITE, **options))
                packed = self.pack(splash, "--windows")
                self.assertEqual(packed.status, 0, packed)
                record = splash_record(self.out)
                magic, version, zero, w, h, total = struct.unpack_from("<4sHHIIQ", record)
                self.assertEqual((magic, version, zero, w, h), (b"KOFS", 1, 0, width, 4))
                self.assertEqual(total, declared_total(ARGS.app))
                pixels = record[24:]
                self.assertEqual(len(pixels), width * 4 * 4)
                self.assertEqual(pixels[:width * 4], bytes((255, 255, 255, 0)) * width, "the top row first")
                self.assertEqual(pixels[width * 4:], bytes((40, 30, 200, 0)) * width * 3)

    def test_without_the_option_no_record(self):
        packed = run([ARGS.tool, "pack", ARGS.app, "-o", self.out, "--stub", ARGS.stub, "--fast", "--quiet",
                      "--windows"])
        self.assertEqual(packed.status, 0, packed)
        self.assertIsNone(splash_record(self.out))

    def refused(self, result, *expected):
        self.assertEqual(result.status, 2, result)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        for text in expected:
            self.assertIn(text, result.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_other_files_are_refused_with_their_path_and_reason(self):
        good = bitmap(8, 8, 24, RED)
        cases = [
            ("a PNG", b"\x89PNG\r\n\x1a\n" + bytes(64), "not a BMP file"),
            ("a truncated BMP", good[:-10], "truncated"),
            ("cut inside the headers", good[:30], "truncated"),
            ("8 bits per pixel", bitmap(8, 8, 8, RED), "8 bits per pixel"),
            ("16 bits per pixel", bitmap(8, 8, 16, RED), "16 bits per pixel"),
            ("run-length compressed", bitmap(8, 8, 24, RED, compression=BI_RLE8), "compressed"),
            ("BI_BITFIELDS with other masks",
             bitmap(8, 8, 32, RED, compression=BI_BITFIELDS, masks=(0xF800, 0x07E0, 0x001F)), "masks"),
            ("too wide", bitmap(2049, 1, 24, RED), "2049 by 1 pixels"),
            ("an OS/2 header", good[:14] + struct.pack("<I", 12) + good[18:], "header of 12 bytes"),
        ]
        for what, data, reason in cases:
            with self.subTest(what):
                path = self.write("splash file.bmp", data)
                self.refused(self.pack(path, "--windows"), path, reason)
        missing = os.path.join(self.work, "missing.bmp")
        self.refused(self.pack(missing, "--windows"), missing)

    def test_a_console_launcher_is_refused_unless_windows(self):
        splash = self.write("s.bmp", bitmap(4, 4, 24, RED))
        # The example's main program is a console one: its launcher would be too.
        self.refused(self.pack(splash), "--splash " + splash, "console", "--windows")
        self.refused(self.pack(splash, "--console"), "--splash " + splash, "--console")
        packed = self.pack(splash, "--windows")
        self.assertEqual(packed.status, 0, packed)
        self.assertEqual(pefile.PE(self.out).OPTIONAL_HEADER.Subsystem, 2)


if __name__ == "__main__":
    ARGS = arguments()
    unittest.main(argv=[sys.argv[0]])
