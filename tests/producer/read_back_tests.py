#!/usr/bin/env python3
"""list, verify and extract on files that may come from anywhere: a packed executable
with one byte flipped in each region of its frame, crafted payloads whose entries
declare more than any disk holds, and an extraction raced by a process that swaps the
directories being written for symbolic links to a folder outside. Each is refused in
one line (status 1 for verify, 2 for the others), extract leaves its directory as it
was, and nothing is ever written outside it."""
import os
import shutil
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import damage  # noqa: E402
import payload_format  # noqa: E402
from e2e_common import arguments, limited, run, scratch, tree_files  # noqa: E402

ARGS = None
DAMAGED = "the attached payload is damaged: "


def snapshot(root):
    """Everything below root: {relative path: bytes, or 'dir', or 'link -> target'}."""
    found = {}
    for directory, names, files in os.walk(root):
        for name in names + files:
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                found[relative] = "link -> " + os.readlink(path)
            elif os.path.isdir(path):
                found[relative] = "dir"
            else:
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


def one_line_refusal(test, result, status, *expected):
    test.assertEqual(result.status, status, result)
    lines = result.stderr.splitlines()
    test.assertTrue(lines, result)
    for text in expected:
        test.assertTrue(any(text in line for line in lines), result)


def craft(work, name, stream):
    """An executable whose payload holds `stream` in stored blocks."""
    resource = os.path.join(work, name + ".bin")
    with open(resource, "wb") as f:
        f.write(damage.crafted_resource(stream))
    executable = os.path.join(work, name + ".exe")
    result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", executable])
    assert result.status == 0, result
    return executable


class DamagedPayloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = scratch()
        cls.app, cls.packed = damage.pack_example_with_noise(ARGS.tool, ARGS.stub, ARGS.app, cls.work, 2000000, 21)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_a_byte_flipped_in_any_region_is_refused_by_list_verify_and_extract(self):
        flipped = os.path.join(self.work, "flipped.exe")
        for region, offset in damage.regions(self.packed).items():
            with self.subTest(region=region):
                damage.flipped(self.packed, offset, flipped)
                listing = run([ARGS.tool, "list", flipped])
                one_line_refusal(self, listing, 2, DAMAGED)
                self.assertEqual(listing.stdout, "")
                self.assertEqual(len(listing.stderr.splitlines()), 1, listing)
                one_line_refusal(self, run([ARGS.tool, "verify", flipped]), 1, DAMAGED)

                # Into a folder that holds files already, one of them named
                # like an entry: all of it stays as it was.
                target = os.path.join(self.work, "existing")
                shutil.rmtree(target, ignore_errors=True)
                os.makedirs(os.path.join(target, "data"))
                for name, content in [("hello.exe", b"older"), ("keep.txt", b"mine"), ("data/other", b"")]:
                    with open(os.path.join(target, name), "wb") as f:
                        f.write(content)
                before = snapshot(target)
                extract = run([ARGS.tool, "extract", flipped, "-C", target])
                one_line_refusal(self, extract, 2, DAMAGED, "nothing was written into " + target)
                self.assertEqual(len(extract.stderr.splitlines()), 1, extract)
                self.assertEqual(snapshot(target), before)
                missing = os.path.join(self.work, "missing")
                one_line_refusal(self, run([ARGS.tool, "extract", flipped, "-C", missing]), 2, DAMAGED)
                self.assertFalse(os.path.exists(missing))

    def test_the_sound_file_extracts_over_an_existing_folder(self):
        # A folder with an older copy of one entry, a file of its own, and a
        # link to a file outside where an entry goes: the entries replace the
        # older file and the link (not what it points to), the rest stays.
        outside = os.path.join(self.work, "outside-file")
        with open(outside, "wb") as f:
            f.write(b"not to be touched")
        target = os.path.join(self.work, "over")
        os.makedirs(os.path.join(target, "data"))
        with open(os.path.join(target, "hello.exe"), "wb") as f:
            f.write(b"older")
        with open(os.path.join(target, "data", "mine.txt"), "wb") as f:
            f.write(b"mine")
        os.symlink(outside, os.path.join(target, "greeting.dll"))
        result = run([ARGS.tool, "extract", self.packed, "-C", target])
        self.assertEqual(result.status, 0, result)
        expected = tree_files(self.app)
        expected[os.path.join("data", "mine.txt")] = b"mine"
        self.assertEqual(tree_files(target), expected)
        self.assertFalse(os.path.islink(os.path.join(target, "greeting.dll")))
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), b"not to be touched")
        # The declared total is told before anything is written.
        total = sum(len(data) for data in tree_files(self.app).values())
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 2, result)
        self.assertTrue(lines[0].startswith(f"{self.packed}: 4 entries, {total} bytes declared; "), lines[0])
        self.assertTrue(lines[0].endswith(f" bytes free for {target}"), lines[0])
        self.assertEqual(lines[1], f"4 files extracted into {target}")

    def test_what_is_in_the_way_is_refused_before_anything_moves(self):
        outside = os.path.join(self.work, "outside-dir")
        os.makedirs(outside, exist_ok=True)
        cases = [("a directory where a file goes", lambda t: os.makedirs(os.path.join(t, "greeting.dll")),
                  "already there as a directory"),
                 ("a file where a directory goes", lambda t: open(os.path.join(t, "data"), "wb").close(),
                  "already there and not a directory"),
                 ("a link where a directory goes", lambda t: os.symlink(outside, os.path.join(t, "data")),
                  "already there and not a directory")]
        for what, arrange, complaint in cases:
            with self.subTest(what):
                target = os.path.join(self.work, "in-the-way")
                shutil.rmtree(target, ignore_errors=True)
                os.makedirs(target)
                arrange(target)
                before = snapshot(target)
                one_line_refusal(self, run([ARGS.tool, "extract", self.packed, "-C", target]), 2, complaint,
                                 "nothing was written into")
                self.assertEqual(snapshot(target), before)
                self.assertEqual(os.listdir(outside), [])

    def test_a_failure_while_writing_leaves_the_folder_as_it_was(self):
        target = os.path.join(self.work, "full")
        os.makedirs(target)
        with open(os.path.join(target, "hello.exe"), "wb") as f:
            f.write(b"older")
        before = snapshot(target)
        # A file-size limit between the sizes of hello.exe (written first) and
        # noise.bin (written last), in blocks of 512 (dash) or 1024 bytes.
        result = run(["sh", "-c", 'ulimit -f 1700; exec "$@"', "sh", ARGS.tool, "extract", self.packed, "-C", target])
        one_line_refusal(self, result, 2, "noise.bin: cannot write: File too large", "nothing was written into")
        self.assertEqual(snapshot(target), before)


class DeclaredSizes(unittest.TestCase):
    """Entries that declare far more than they hold, and more than any disk holds."""

    def setUp(self):
        self.work = scratch()

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_a_declared_total_over_the_free_space_is_refused_before_writing(self):
        cases = [
            ("a later entry declares 2^62 bytes and holds 100",
             damage.entry("app.exe", 2, b"MZ") + damage.entry("big.bin", 1 << 62, b"x" * 100), 2),
            ("the first entry declares 2^50 bytes and holds 1 MiB",
             damage.entry("app.exe", 1 << 50, b"MZ" + damage.noise(1 << 20, 3)), 1),
        ]
        for what, stream, entries in cases:
            with self.subTest(what):
                executable = craft(self.work, "huge", stream)
                target = os.path.join(self.work, "out")
                result = run([ARGS.tool, "extract", executable, "-C", target])
                one_line_refusal(self, result, 2, f"bytes in its first {entries} entr", "bytes free for " + target,
                                 "nothing was written into " + target)
                self.assertEqual(result.stdout, "")
                self.assertFalse(os.path.exists(target))
                one_line_refusal(self, run([ARGS.tool, "list", executable]), 2, DAMAGED, "before the entry stream's end marker")
                one_line_refusal(self, run([ARGS.tool, "verify", executable]), 1, DAMAGED, "before the entry stream's end marker")


def compressed_resource(stream):
    """The payload resource around `stream`, compressed by the zstd tool from a pipe (so
    that its frame declares no size): a stream of millions of alike entries in kilobytes."""
    frame = subprocess.run(["zstd", "-q", "-19", "-c"], input=stream, stdout=subprocess.PIPE, check=True).stdout
    return payload_format.wrap_frame(frame)


class DeclaredCounts(unittest.TestCase):
    """Payloads of a few kilobytes that declare millions of entries: list, verify and
    extract stay within 256 MiB and stop at the documented count, or at the first
    repeated name for extract, instead of growing with what the payload declares."""

    @classmethod
    def setUpClass(cls):
        cls.work = scratch()
        app = damage.entry("app.exe", 2, b"MZ")
        same = app + damage.entry("same.txt", 0) * 4_000_000 + b"\0\0"
        distinct = app + b"".join(damage.entry(f"d\\{i:07d}", 0) for i in range(999_999)) + b"\0\0"
        cls.files = {}
        for name, stream in (("same", same), ("distinct", distinct)):
            resource = os.path.join(cls.work, name + ".bin")
            with open(resource, "wb") as f:
                f.write(compressed_resource(stream))
            cls.files[name] = os.path.join(cls.work, name + ".exe")
            result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", cls.files[name]])
            assert result.status == 0, result

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_four_million_entries_of_one_name(self):
        executable = self.files["same"]
        self.assertLess(os.path.getsize(executable), 1 << 20)
        one_line_refusal(self, limited([ARGS.tool, "list", executable]), 2, "more than 1000000 entries")
        verified = limited([ARGS.tool, "verify", executable])
        self.assertEqual(verified.status, 1, verified)
        lines = verified.stderr.splitlines()
        self.assertLessEqual(len(lines), 103, lines[-3:])
        self.assertIn("entry 3 'same.txt' repeats the name of entry 2 (letter case ignored)", verified.stderr)
        self.assertIn("more than 1000000 entries", verified.stderr)
        self.assertTrue(lines[-1].endswith(" more failures") or "1000000" in lines[-1], lines[-2:])
        target = os.path.join(self.work, "out")
        one_line_refusal(self, limited([ARGS.tool, "extract", executable, "-C", target]), 2,
                         "refusing entry 'same.txt': it repeats the name of entry 2", "nothing was written")
        self.assertFalse(os.path.exists(target))

    def test_a_million_distinct_names_are_held_as_digests(self):
        executable = self.files["distinct"]
        listed = limited([ARGS.tool, "list", executable])
        self.assertEqual(listed.status, 0, listed.stderr)
        self.assertEqual(listed.stdout.splitlines()[-1].split(",")[0], "1000000 entries")
        verified = limited([ARGS.tool, "verify", executable])
        self.assertNotIn("repeats", verified.stderr)
        self.assertNotIn("1000000 entries", verified.stderr)


class ConfinedExtraction(unittest.TestCase):
    """A process that swaps every directory below the target (the staging directory
    and the directories in it included) for a symbolic link to a folder outside and
    back, as fast as it can, while extract writes 3,000 files: nothing may land
    outside, whether extract then finishes or refuses."""

    TRIES = 5

    def test_directories_swapped_for_links_never_take_a_write_outside(self):
        work = scratch()
        try:
            app = os.path.join(work, "app")
            os.makedirs(os.path.join(app, "d"))
            shutil.copy(ARGS.stub, os.path.join(app, "app.exe"))  # a main program the packer accepts
            for i in range(3000):
                with open(os.path.join(app, "d", f"f{i:04}"), "wb") as f:
                    f.write(b"content %d\n" % i)
            packed = os.path.join(work, "many.exe")
            self.assertEqual(run([ARGS.tool, "pack", app, "-o", packed, "--fast", "--stub", ARGS.stub]).status, 0)
            outside = os.path.join(work, "outside")
            os.makedirs(outside)
            for attempt in range(self.TRIES):
                with self.subTest(attempt=attempt):
                    target = os.path.join(work, f"out{attempt}")
                    os.makedirs(target)
                    swaps = race_extraction(packed, target, outside)
                    self.assertGreater(swaps.count, 0, "the attacker never swapped a directory")
                    self.assertEqual(os.listdir(outside), [])
                    self.assertIn(swaps.status, (0, 2), swaps.stderr)
                    if swaps.status == 0:
                        self.assert_same_files_but_for_renames(target, app)
        finally:
            shutil.rmtree(work)

    def assert_same_files_but_for_renames(self, target, app):
        """The attacker renames directories inside the target to NAME~ and back;
        when extract creates NAME again in between, the way back fails and the
        files stay split between the two. Undone, the tree is the application's."""
        found = {}
        for path, data in tree_files(target).items():
            undone = os.path.join(*[part.rstrip("~") for part in path.split(os.sep)])
            self.assertNotIn(undone, found, "a file extracted twice")
            found[undone] = data
        expected = tree_files(app)
        differing = sorted(set(found) ^ set(expected) | {k for k in found if expected.get(k, found[k]) != found[k]})
        self.assertEqual(differing[:10], [], f"{len(differing)} files differ")


class Race:
    count = 0
    status = None
    stderr = ""


def race_extraction(packed, target, outside):
    race = Race()
    stop = threading.Event()

    def directories():
        found = []
        for top in [target] + [entry.path for entry in scan(target)]:
            found += [entry.path for entry in scan(top)]
        return found

    def scan(path):
        try:
            return [entry for entry in os.scandir(path) if entry.is_dir(follow_symlinks=False)]
        except OSError:
            return []

    def attack():
        while not stop.is_set():
            for directory in directories():
                try:
                    os.rename(directory, directory + "~")
                except OSError:
                    continue
                try:
                    os.symlink(outside, directory)
                    race.count += 1
                    os.unlink(directory)
                except OSError:
                    pass
                try:
                    os.rename(directory + "~", directory)
                except OSError:
                    pass

    attacker = threading.Thread(target=attack)
    attacker.start()
    try:
        result = run([ARGS.tool, "extract", packed, "-C", target])
    finally:
        stop.set()
        attacker.join()
    race.status, race.stderr = result.status, result.stderr
    return race


if __name__ == "__main__":
    ARGS = arguments()
    unittest.main(argv=[sys.argv[0], "-v"])
