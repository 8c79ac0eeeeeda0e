#!/usr/bin/env python3
"""The packer on executables whose resource directories are crafted to blow up a reader
that walks every path through them (crafted_pe.py makes them, each with a real payload as
RT_RCDATA 27): list, verify and extract find the payload straight away and give its
entries; attach, which rebuilds the whole directory, refuses the file with one message
and status 2, and writes nothing.

Every command runs under an address-space limit of 256 MiB, room for the packer's
decoder (its window is 2^27 bytes) and what these files need, so that a reader that does
blow up fails here at once (for the record: such a reader needed 408 MB and 5 s to list
the 200-table file, and more than 1 GB for the others) instead of taking the machine's
memory; figures of time and memory are measured outside the tests."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import arguments, limited, run, scratch  # noqa: E402
import crafted_pe  # noqa: E402
from fixed_stub import fixed_stub  # noqa: E402

ARGS = None

# (kind, what attach says is wrong, the verify failures expected beyond none)
CASES = [
    ("tables-200", "a directory table is reached twice", ["resource RT_RCDATA 27 exists in 200 languages"]),
    ("tables-1000", "a directory table is reached twice", ["resource RT_RCDATA 27 exists in 1000 languages"]),
    ("data-entry", "a data entry is reached twice", []),
    ("data", "its names and data add up to more than the file's", []),
    ("names", "its names and data add up to more than the file's", []),
]


class HostileResourceDirectories(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = scratch()
        app = os.path.join(cls.work, "app")
        os.makedirs(app)
        cls.main_bytes = fixed_stub()  # a main program the packer accepts
        with open(os.path.join(app, "app.exe"), "wb") as f:
            f.write(cls.main_bytes)
        cls.resource = os.path.join(cls.work, "payload.bin")
        made = run([ARGS.tool, "payload", app, "-o", cls.resource, "--fast"])
        assert made.status == 0, made
        with open(cls.resource, "rb") as f:
            payload = f.read()
        cls.files = {}
        for kind, _, _ in CASES:
            cls.files[kind] = os.path.join(cls.work, kind + ".exe")
            with open(cls.files[kind], "wb") as f:
                f.write(crafted_pe.KINDS[kind](payload))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_list_finds_the_payload_directly(self):
        for kind, _, _ in CASES:
            with self.subTest(kind=kind):
                result = limited([ARGS.tool, "list", self.files[kind]])
                self.assertEqual(result.status, 0, result)
                self.assertEqual(result.stdout.splitlines()[0], f"* {len(self.main_bytes)}\tapp.exe\tunsigned")

    def test_extract_writes_the_entries(self):
        for kind, _, _ in CASES:
            with self.subTest(kind=kind):
                target = os.path.join(self.work, "out-" + kind)
                result = limited([ARGS.tool, "extract", self.files[kind], "-C", target])
                self.assertEqual(result.status, 0, result)
                self.assertEqual(os.listdir(target), ["app.exe"])
                with open(os.path.join(target, "app.exe"), "rb") as f:
                    self.assertEqual(f.read(), self.main_bytes)

    def test_verify_reports_only_what_the_lookup_sees(self):
        for kind, _, expected in CASES:
            with self.subTest(kind=kind):
                result = limited([ARGS.tool, "verify", self.files[kind]])
                lines = result.stderr.splitlines()
                self.assertTrue(all(line.startswith(f"kestav-onefile: {self.files[kind]}: ") for line in lines), lines)
                failures = [line.split(": ", 2)[2] for line in lines]
                self.assertEqual(failures, expected, result)
                self.assertEqual(result.status, 1 if expected else 0, result)

    def test_attach_refuses_the_directory(self):
        for kind, reason, _ in CASES:
            with self.subTest(kind=kind):
                out = os.path.join(self.work, "attached-" + kind + ".exe")
                result = limited([ARGS.tool, "attach", self.files[kind], self.resource, "-o", out])
                self.assertEqual(result.status, 2, result)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.splitlines()), 1, result)
                self.assertTrue(result.stderr.startswith(
                    f"kestav-onefile: {self.files[kind]}: damaged resource directory ({reason}"), result)
                self.assertFalse(os.path.exists(out))
                self.assertEqual([name for name in os.listdir(self.work) if ".tmp" in name], [])

    def test_pack_with_such_a_stub_is_refused_the_same_way(self):
        out = os.path.join(self.work, "packed.exe")
        result = limited([ARGS.tool, "pack", os.path.join(self.work, "app"), "-o", out,
                          "--stub", self.files["tables-1000"], "--fast"])
        self.assertEqual(result.status, 2, result)
        self.assertIn("damaged resource directory (a directory table is reached twice)", result.stderr)
        self.assertFalse(os.path.exists(out))


class HostileMainPrograms(unittest.TestCase):
    """A main program is outside input too: what pack takes from it is found by direct
    lookups whose cost stays within the size of the file."""

    def test_an_icon_group_of_65535_images_behind_one_table_is_not_taken(self):
        work = scratch()
        try:
            app = os.path.join(work, "app")
            os.makedirs(app)
            with open(os.path.join(app, "app.exe"), "wb") as f:
                f.write(crafted_pe.icon_group_bomb(b""))
            out = os.path.join(work, "out.exe")
            # The compressor's window and matcher need more room than reading does.
            result = limited([ARGS.tool, "pack", app, "-o", out, "--stub", ARGS.stub, "--fast", "--threads", "1",
                              "--quiet"], kib=1 << 20)
            self.assertEqual(result.status, 0, result)
            self.assertEqual(result.stderr.splitlines(),
                             [f"warning: {app}/app.exe: damaged resource directory (a directory table is reached "
                              "twice); the output carries no icon of it"])
            self.assertEqual(limited([ARGS.tool, "verify", out]).status, 0)
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    ARGS = arguments()
    unittest.main(argv=[sys.argv[0], "-v"])
