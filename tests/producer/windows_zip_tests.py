#!/usr/bin/env python3
"""The Windows zip, read with unzip and Python's zipfile: one folder holding the packer
at bin/, the stub at share/kestav-onefile/ (where the packer looks first), the README and
the copyright file; and the zip writer's bytes, which depend on the files' contents
only, not on their times, modes or the order they are given in. (The zip's packer
under Wine is in packers_same_bytes_tests.py.)

    windows_zip_tests.py --zip ZIP --version V --stub S --windows-tool W --readme R --copyright C --writer Z
"""
import argparse
import filecmp
import os
import shutil
import sys
import unittest
import zipfile

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import run, scratch  # noqa: E402

ARGS = None


class Zip(unittest.TestCase):

    def setUp(self):
        self.work = scratch()

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_holds_the_packer_the_stub_the_readme_and_the_copyright(self):
        root = f"kestav-onefile-{ARGS.version}-windows-x64/"
        names = zipfile.ZipFile(ARGS.zip).namelist()
        self.assertEqual(names, sorted(names))
        self.assertEqual(set(names), {root + name for name in (
            "", "README.md", "copyright.txt", "bin/", "bin/kestav-onefile.exe",
            "share/", "share/kestav-onefile/", "share/kestav-onefile/kestav-launcher.exe")})
        tested = run(["unzip", "-tq", ARGS.zip])
        self.assertEqual(tested.status, 0, tested)
        unzipped = run(["unzip", "-q", ARGS.zip, "-d", self.work])
        self.assertEqual(unzipped.status, 0, unzipped)
        top = os.path.join(self.work, root)
        self.assertTrue(filecmp.cmp(os.path.join(top, "share", "kestav-onefile", "kestav-launcher.exe"), ARGS.stub,
                                    shallow=False))
        self.assertTrue(filecmp.cmp(os.path.join(top, "README.md"), ARGS.readme, shallow=False))
        # The packer is the build's, stripped: its link time is the build's too, not the time it was zipped.
        packer = pefile.PE(os.path.join(top, "bin", "kestav-onefile.exe"), fast_load=True)
        built = pefile.PE(ARGS.windows_tool, fast_load=True)
        self.assertEqual(packer.FILE_HEADER.TimeDateStamp, built.FILE_HEADER.TimeDateStamp)
        self.assertEqual(packer.OPTIONAL_HEADER.AddressOfEntryPoint, built.OPTIONAL_HEADER.AddressOfEntryPoint)
        copyright_text = open(os.path.join(top, "copyright.txt"), encoding="utf-8").read()
        self.assertTrue(filecmp.cmp(os.path.join(top, "copyright.txt"), ARGS.copyright, shallow=False))
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        for stanza in ("Files: *kestav-onefile.exe\n", "Files: *kestav-launcher.exe\n", "License: BSD-3-clause\n",
                       "License: GPL-3+ with GCC-exception-3.1 exception\n", "License: LGPL-2.1+\n"):
            self.assertIn(stanza, copyright_text)
        self.assertNotIn("/usr/share/common-licenses", copyright_text)

    def write(self, output, epoch, sources):
        result = run([sys.executable, ARGS.writer, output, str(epoch)] +
                     [f"folder/{name}={path}" for name, path in sources])
        self.assertEqual(result.status, 0, result)
        return open(output, "rb").read()

    def test_the_bytes_follow_the_contents_only(self):
        copies = []
        for number, (mode, time) in enumerate(((0o644, 1_000_000_000), (0o600, 1_700_000_000))):
            folder = os.path.join(self.work, str(number))
            os.makedirs(folder)
            for name in ("b.exe", "a.txt"):
                path = os.path.join(folder, name)
                with open(path, "w") as f:
                    f.write(f"the file {name}\n" * 100)
                os.chmod(path, mode)
                os.utime(path, (time, time))
            copies.append([(name, os.path.join(folder, name)) for name in ("b.exe", "a.txt")])
        first = self.write(os.path.join(self.work, "first.zip"), 1798675200, copies[0])
        second = self.write(os.path.join(self.work, "second.zip"), 1798675200, list(reversed(copies[1])))
        self.assertEqual(first, second)
        archive = zipfile.ZipFile(os.path.join(self.work, "first.zip"))
        self.assertEqual(archive.namelist(), ["folder/", "folder/a.txt", "folder/b.exe"])
        self.assertEqual({info.date_time for info in archive.infolist()}, {(2026, 12, 31, 0, 0, 0)})
        self.assertEqual([info.external_attr >> 16 for info in archive.infolist()], [0o40755, 0o100644, 0o100755])
        later = self.write(os.path.join(self.work, "later.zip"), 1798675200 + 86400, copies[0])
        self.assertNotEqual(first, later)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--zip", "--version", "--stub", "--windows-tool", "--readme", "--copyright", "--writer"):
        parser.add_argument(name, required=True)
    ARGS = parser.parse_args()
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
