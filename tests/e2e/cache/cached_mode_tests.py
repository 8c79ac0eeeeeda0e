#!/usr/bin/env python3
"""The cached mode end to end: executables packed by the real packer with
--cache, run under Wine through driver.exe (exit codes read on the Windows
side), with their cache directories in the Wine prefix's local application
data folder, changed from the Linux side between launches.

Each case packs an application of its own (probe.exe under a main name of
its own, so its cache directory is its own) and removes its directories at
the end."""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
import damage  # noqa: E402
from cache_dirs import cache_siblings, cached_digest, remove_cache_dirs  # noqa: E402
import payload_format  # noqa: E402
from driver_report import driver_exit_code, ended_by_itself  # noqa: E402
from e2e_common import launcher_arguments, tree_files  # noqa: E402
from windows_paths import cache_root, windows_path as windows  # noqa: E402

RECORD = payload_format.COMPLETION_RECORD_NAME
CODE = 0x12345678
ARGS = None  # the packer, the build's wine-run, the driver and the probe child
CACHE_ROOT = None  # the cached mode's folder in the Wine prefix
STUB = None  # the plain launcher stub beside the driver
scratch = None  # this run's folder for applications, executables and logs


def make_app(name, files=(), extra=b""):
    """probe.exe as NAME.exe, a data file (with `extra` in it) and `files`
    {relative: bytes}. Returns the folder."""
    folder = tempfile.mkdtemp(prefix="app-", dir=scratch)
    shutil.copy(ARGS.probe, os.path.join(folder, name + ".exe"))
    os.makedirs(os.path.join(folder, "data", "deep"))
    with open(os.path.join(folder, "data", "deep", "table.bin"), "wb") as f:
        f.write(b"table " * 5000 + extra)
    for relative, data in dict(files).items():
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return folder


def digest_of(exe):
    return cached_digest(ARGS.tool, exe)


def cache_dir(name, exe):
    return os.path.join(CACHE_ROOT, name + "-" + digest_of(exe))


def siblings(name):
    return cache_siblings(CACHE_ROOT, name)


def launch(exe, code=CODE, sleep_ms=0, timeout_ms=120000, background=False, report=None, starts=None, log=None):
    """Runs `exe` through the driver; its output goes to `log` (default:
    the executable's path) + ".out" and ".err"."""
    out, err = (log or exe) + ".out", (log or exe) + ".err"
    command = [ARGS.wine_run, ARGS.driver, "--stdout", out, "--stderr", err, "--timeout-ms", str(timeout_ms),
               "--set", "PROBE_EXIT_CODE=%d" % code, "--set", "PROBE_SLEEP_MS=%d" % sleep_ms]
    if report:
        command += ["--set", "PROBE_REPORT=" + windows(report)]
    if starts:
        command += ["--set", "PROBE_STARTS=" + windows(starts)]
    command += [exe, "app.exe"]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if background:
        return process
    return finish(process, log or exe)


def finish(process, exe):
    stdout, _ = process.communicate()
    messages = open(exe + ".out", "rb").read() + open(exe + ".err", "rb").read()
    return driver_exit_code(stdout), messages.decode("utf-8", "replace")


def launch_with_console_event(exe, delay_ms, result_file, settings):
    """Runs `exe` through the driver, which sends CTRL_C_EVENT `delay_ms`
    after the start, and returns the driver's result. Wine gives a console
    to a program in a pseudo-terminal, so that the driver's event reaches
    the launcher and its child."""
    if os.path.exists(result_file):
        os.remove(result_file)
    inner = " ".join("'%s'" % w for w in [
        ARGS.wine_run, ARGS.driver, "--result", result_file, "--ctrl-event", "0", "--ctrl-delay-ms", str(delay_ms)]
        + settings + [exe, "app.exe"])
    subprocess.run(["script", "-qec", inner + " >/dev/null 2>&1", "/dev/null"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return open(result_file).read() if os.path.exists(result_file) else ""


def same_tree(cache, folder):
    """Whether the cache directory holds the folder's files byte for byte."""
    for directory, _, names in os.walk(folder):
        for file in names:
            source = os.path.join(directory, file)
            copy = os.path.join(cache, os.path.relpath(source, folder))
            if not os.path.isfile(copy) or open(copy, "rb").read() != open(source, "rb").read():
                return False
    return True


def remove(name):
    remove_cache_dirs(CACHE_ROOT, name)


def damage_payload(exe, position, data, resource_id=payload_format.RESOURCE_ID):
    """Overwrites the payload resource's bytes (or another resource's of the
    same type) at `position` (from its end when negative) with `data`; the
    payload's damage leaves the mode record untouched (the same digest).
    Returns the resource's bytes as they were."""
    offset, size = payload_format.resource_span(exe, resource_id)
    with open(exe, "r+b") as f:
        f.seek(offset)
        before = f.read(size)
        if callable(position):
            position = position(before)
        f.seek(offset + (position if position >= 0 else size + position))
        f.write(data)
    return before


def place(path, exe):
    """Puts a copy of `exe` at `path` the way an update does: a new file
    renamed over the old one, so that a launch still running from the old
    one keeps it."""
    shutil.copy(exe, path + ".new")
    os.replace(path + ".new", path)


def report_field(report, key):
    """A field of the probe's report, or None."""
    if not os.path.exists(report):
        return None
    for line in open(report, encoding="utf-8").read().splitlines():
        if line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def wait_for(path, key=None):
    """Whether `path` appears within 15 s (with the field `key`, when given:
    the probe may not have written it yet when the file appears)."""
    for _ in range(300):
        if os.path.exists(path) and (key is None or report_field(path, key) is not None):
            return True
        time.sleep(0.05)
    return False


def warm_marker(cache):
    """A file of the application's own in the cache directory: a launch that
    runs from the directory leaves it, one that extracts again does not."""
    path = os.path.join(cache, "made-by-the-app.txt")
    open(path, "wb").close()
    return path


def damaged_records(record, main_name):
    """(what, bytes) for each kind of damage to the completion record
    `record`, whose main program is `main_name`, at the fields the format
    header names."""
    def patched(offset, data):
        return record[:offset] + data + record[offset + len(data):]

    digest = payload_format.COMPLETION_DIGEST_OFFSET
    main_text = payload_format.COMPLETION_HEADER_SIZE + 4  # after the unit count
    # The main program's name, the same length, climbing out of the cache
    # directory to a copy of the program beside it.
    climbing = ("..\\" + main_name[3:]).encode("utf-16-le")
    return [
        ("a digest digit changed", patched(digest, bytes([record[digest] ^ 1]))),
        ("another version", patched(payload_format.COMPLETION_VERSION_OFFSET,
                                    struct.pack("<I", payload_format.COMPLETION_VERSION + 1))),
        ("an item count beyond the record's size",
         patched(payload_format.COMPLETION_ITEM_COUNT_OFFSET, struct.pack("<I", 0xFFFFFFFF))),
        ("a block count one too high", patched(payload_format.COMPLETION_BLOCK_COUNT_OFFSET, struct.pack(
            "<I", struct.unpack_from("<I", record, payload_format.COMPLETION_BLOCK_COUNT_OFFSET)[0] + 1))),
        ("half of its bytes cut off", record[:len(record) // 2]),
        ("one byte too many", record + b"\0"),
        ("a main program name climbing out", patched(main_text, climbing)),
        ("no bytes at all", b""),
    ]


def outside_tree():
    """A folder outside the cache with files that links will lead to, and a
    snapshot of every byte in it."""
    outside = tempfile.mkdtemp(prefix="outside-", dir=scratch)
    os.makedirs(os.path.join(outside, "dir"))
    for relative, data in (("precious.txt", b"keep me\r\n\0" * 300), ("other.bin", b"other"),
                           ("record.bin", b"not a record"), ("dir/keep.txt", b"keep")):
        with open(os.path.join(outside, relative), "wb") as f:
            f.write(data)
    return outside, tree_files(outside)


def plant_links(directory, outside, with_directory_link):
    """Unix symbolic links, from the Linux side, in `directory` and deep in
    it: to files outside, and to a directory outside."""
    os.symlink(os.path.join(outside, "precious.txt"), os.path.join(directory, "planted-link.txt"))
    os.symlink(os.path.join(outside, "other.bin"), os.path.join(directory, "data", "deep", "planted-link.bin"))
    if with_directory_link:
        os.symlink(os.path.join(outside, "dir"), os.path.join(directory, "data", "planted-dir-link"))


def launch_apart(exe, temp):
    """(exit code, standard output, standard error) of `exe` with TMP and
    TEMP at `temp`; every directory path the messages name is cut to its
    last component's kind (<temp dir>, <sibling>), the part that differs
    between the two modes."""
    out, err = exe + ".out", exe + ".err"
    command = [ARGS.wine_run, ARGS.driver, "--stdout", out, "--stderr", err, "--set", "TMP=" + windows(temp),
               "--set", "TEMP=" + windows(temp), exe, "app.exe"]
    stdout = subprocess.run(command, capture_output=True, text=True).stdout
    texts = []
    for path in (out, err):
        text = open(path, "rb").read().decode("utf-8", "replace")
        text = re.sub(r"'[^']*\\onefile_[0-9_]+\\", "'<target>/", text)
        text = re.sub(r"'[^']*\\[^\\']+-[0-9a-f]{16}\.partial-[0-9-]+\\", "'<target>/", text)
        texts.append(text)
    return (driver_exit_code(stdout),) + tuple(texts)


def same_size_crafted(exe, stream):
    """Replaces `exe`'s payload resource, in place, by a crafted one of the
    same size holding `stream` (stored blocks, bytes after the end marker to
    fill it up), and the digest in its mode record by the new payload's."""
    offset, size = damage.payload_offset(exe)
    with open(exe, "rb") as f:
        data = bytearray(f.read())
    old_digest = hashlib.sha256(bytes(data[offset:offset + size])).hexdigest()[:16]
    # Each stored block of up to MAX_BLOCK bytes costs a 3-byte header.
    overhead = len(damage.crafted_resource(b"x")) - 1 - 3
    content = size - overhead
    content -= 3 * ((content + damage.MAX_BLOCK - 1) // damage.MAX_BLOCK)
    while overhead + content + 3 * ((content + damage.MAX_BLOCK - 1) // damage.MAX_BLOCK) < size:
        content += 1
    resource = damage.crafted_resource(stream + b"\0" * (content - len(stream)))
    assert len(resource) == size, (len(resource), size)
    data[offset:offset + size] = resource
    new_digest = hashlib.sha256(resource).hexdigest()[:16]
    for encoding in ("ascii", "utf-16-le"):
        data = data.replace(old_digest.encode(encoding), new_digest.encode(encoding))
    with open(exe, "wb") as f:
        f.write(data)


def many_files(prefix, count):
    return {"%s/d%02d/f%03d.txt" % (prefix, i % 10, i): (b"text %d " % i) * 300 for i in range(count)}


class CachedModeCase(unittest.TestCase):
    """A case of the cached mode. Its checks are soft: each one that fails is reported
    and the case goes on, so that one run shows every check's outcome."""

    def check(self, condition, what):
        """Reports the check's outcome on this case and returns it."""
        with self.subTest(what):
            self.assertTrue(condition, what)
        return condition

    def pack(self, folder, name):
        exe = os.path.join(scratch, name + "-" + os.path.basename(folder) + ".exe")
        result = subprocess.run([ARGS.tool, "pack", folder, "-o", exe, "--cache", "--quiet", "--level", "3",
                                 "--main", name + ".exe"], capture_output=True, text=True)
        self.check(result.returncode == 0, "pack --cache " + name + ": " + result.stderr.strip())
        return exe

    def installed_app(self, kind, files=()):
        """A new application (make_app) packed with --cache and launched once,
        so that its cache directory is installed: (name, folder, exe, cache)."""
        name = kind + str(os.getpid())
        folder = make_app(name, files)
        exe = self.pack(folder, name)
        cache = cache_dir(name, exe)
        launch(exe)
        return name, folder, exe, cache

    def two_versions(self, kind, installed="-installed.exe"):
        """Two versions of a new application, packed with --cache, and the path
        where the user keeps it (nothing placed there yet): (name, old folder,
        old exe, new exe, old cache, new cache, installed path)."""
        name = kind + str(os.getpid())
        old_folder = make_app(name, extra=b"version 1")
        old = self.pack(old_folder, name)
        new = self.pack(make_app(name, extra=b"version 2"), name)
        return (name, old_folder, old, new, cache_dir(name, old), cache_dir(name, new),
                os.path.join(scratch, name + installed))

    def temporary_twin(self, exe):
        """The plain stub with `exe`'s payload resource, byte for byte: the
        temporary mode, whose one thread writes what the cached install writes."""
        resource = os.path.join(scratch, os.path.basename(exe) + ".qvh")
        with open(resource, "wb") as f:
            f.write(payload_format.payload_resource_of(exe))
        twin = exe[:-4] + "-temp.exe"
        result = subprocess.run([ARGS.tool, "attach", STUB, resource, "-o", twin], capture_output=True, text=True)
        self.check(result.returncode == 0, "attach the payload to the plain stub: " + result.stderr.strip())
        return twin

    def same_failure(self, name, exe, what, temp_disk=None):
        """Runs the cached `exe`, whose install must fail, and its temporary
        twin: the same status and the same messages, on the same streams; and
        the failed install leaves neither the cache directory nor a sibling."""
        twin = self.temporary_twin(exe)
        temp = temp_disk or tempfile.mkdtemp(prefix="tmp-", dir=scratch)
        expected = launch_apart(twin, temp)
        for entry in os.listdir(temp):
            shutil.rmtree(os.path.join(temp, entry), ignore_errors=True)
        remove(name)
        got = launch_apart(exe, temp)
        self.check(expected[0] == 2 and got == expected,
              "%s: the cached install fails as the one-thread extraction does: %r, temporary mode %r" % (what, got, expected))
        self.check(siblings(name) == [], "%s: and leaves no cache directory and no sibling: %r" % (what, siblings(name)))
        remove(name)


class Install(CachedModeCase):
    """The first launches of a cached executable: the packer's mode record, an install and a
    run from the cache, ten launches at once on an empty cache."""

    def test_packer_digest(self):
        name = "cacheDigest%d" % os.getpid()
        exe = self.pack(make_app(name), name)
        resource = payload_format.payload_resource_of(exe)
        self.check(digest_of(exe) == hashlib.sha256(resource).hexdigest()[:16],
              "the digest in the mode record is the first 16 hex digits of the payload resource's SHA-256")
        folder = make_app(name + "r", {RECORD.upper(): b"x"})
        result = subprocess.run([ARGS.tool, "pack", folder, "-o", os.path.join(scratch, "refused.exe"), "--cache",
                                 "--quiet", "--main", name + "r.exe"], capture_output=True, text=True)
        self.check(result.returncode == 2 and "completion record" in result.stderr,
              "pack --cache refuses an entry named like the completion record")
        # The look options apply to a cached executable too: both subsystems, and
        # a version string, read back from the output.
        for flag, subsystem in (("--console", 3), ("--windows", 2)):
            looked = os.path.join(scratch, "looked%s.exe" % flag)
            result = subprocess.run([ARGS.tool, "pack", make_app(name), "-o", looked, "--cache", "--quiet", "--main",
                                     name + ".exe", flag, "--version-info", "ProductName=Cached look"],
                                    capture_output=True, text=True)
            pe = pefile.PE(looked)
            strings = {k.decode(): v.decode() for info in getattr(pe, "FileInfo", [[]])[0]
                       for table in getattr(info, "StringTable", []) for k, v in table.entries.items()}
            self.check(result.returncode == 0 and pe.OPTIONAL_HEADER.Subsystem == subsystem and
                  strings.get("ProductName") == "Cached look" and digest_of(looked) is not None,
                  "pack --cache %s --version-info: the output's subsystem and version string, and its mode" % flag)
            pe.close()

    def test_first_and_second(self):
        name = "cacheFirst%d" % os.getpid()
        folder = make_app(name)
        exe = self.pack(folder, name)
        cache = cache_dir(name, exe)
        code, messages = launch(exe)
        self.check(code == CODE and messages == "", "first launch ends with the child's code, nothing reported")
        self.check(os.path.isfile(os.path.join(cache, RECORD)) and same_tree(cache, folder),
              "first launch installed the cache directory with every file and its completion record")
        self.check(siblings(name) == [os.path.basename(cache)], "no sibling is left beside it")
        payload_format.damage_frame_magic(exe)
        code, messages = launch(exe, code=7)
        self.check(code == 7 and messages == "", "second launch runs from the cache without decoding the (now damaged) frame")
        remove(name)
        code, messages = launch(exe, code=7)
        self.check(code == 2 and "couldn't decode attached data" in messages,
              "the damaged frame is refused once there is no cache (status %d, %r)" % (code, messages))
        self.check(not os.path.exists(cache) and all(".partial-" in n for n in siblings(name)),
              "and that failure left no cache directory, at most its own sibling: %r" % siblings(name))
        remove(name)

    def test_ten_at_once(self):
        name = "cacheTen%d" % os.getpid()
        files = {"lib/f%03d.bin" % i: bytes([i]) * 20000 for i in range(120)}
        folder = make_app(name, files)
        exe = self.pack(folder, name)
        copies = []
        for i in range(10):
            copy = exe[:-4] + "-%d.exe" % i
            shutil.copy(exe, copy)
            copies.append(copy)
        processes = [launch(copy, code=100 + i, background=True) for i, copy in enumerate(copies)]
        codes = [finish(p, c)[0] for p, c in zip(processes, copies)]
        self.check(codes == [100 + i for i in range(10)], "ten launches at once on an empty cache end with their children's codes: %r" % codes)
        self.check(siblings(name) == [os.path.basename(cache_dir(name, exe))], "one cache directory, no sibling left: %r" % siblings(name))
        self.check(same_tree(cache_dir(name, exe), folder), "and it is complete")
        remove(name)


class Repair(CachedModeCase):
    """A cache directory changed between launches, or one that is not the launch's own: the
    next launch repairs or replaces it and starts only the application's own program."""

    def test_repair(self):
        """Each fault is repaired by the next launch. The launch creates the
        child, suspended, while it checks the directory: the starts file shows
        that the child runs once per launch, never from the faulty directory
        as well."""
        name, folder, exe, cache = self.installed_app("cacheRepair")
        table = os.path.join(cache, "data", "deep", "table.bin")
        main = os.path.join(cache, name + ".exe")
        starts = os.path.join(scratch, name + "-starts.txt")
        for what, spoil in (("deleted", lambda: os.remove(table)),
                            ("shortened", lambda: os.truncate(table, 100)),
                            ("rewritten with its size but a new time", lambda: open(table, "r+b").write(b"X")),
                            ("deleted record", lambda: os.remove(os.path.join(cache, RECORD))),
                            ("directory replaced by a file", lambda: (shutil.rmtree(os.path.join(cache, "data")),
                                                                     open(os.path.join(cache, "data"), "wb").close())),
                            ("main program grown by a byte", lambda: open(main, "ab").write(b"\0")),
                            ("main program cut to its headers", lambda: os.truncate(main, 1024))):
            spoil()
            if os.path.exists(starts):
                os.remove(starts)
            code, _ = launch(exe, starts=starts)
            started = open(starts).read().splitlines() if os.path.exists(starts) else []
            self.check(code == CODE and same_tree(cache, folder) and os.path.isfile(os.path.join(cache, RECORD)),
                  "a cache file %s: the next launch repairs the directory" % what)
            self.check(len(started) == 1, "and the child started once: %r" % started)
        self.check(siblings(name) == [os.path.basename(cache)], "repairs leave no sibling behind: %r" % siblings(name))
        remove(name)

    def test_damaged_record(self):
        """The completion record's own bytes damaged on disk, field by field: the
        next launch never trusts it, runs the child from a repaired directory
        (once, from inside the cache directory) and leaves no sibling."""
        name, folder, exe, cache = self.installed_app("cacheRecord")
        record_path = os.path.join(cache, RECORD)
        main_name = name + ".exe"
        # What a climbing main name would lead to, outside the cache directory.
        decoy = os.path.join(CACHE_ROOT, main_name[3:])
        shutil.copy(ARGS.probe, decoy)
        starts = os.path.join(scratch, name + "-starts.txt")
        report = os.path.join(scratch, name + "-report.txt")
        # The probe reports its own path as Windows sees it (on drive C:).
        inside = ("\\%s\\%s" % (os.path.basename(cache), main_name)).lower()
        for what, damaged in damaged_records(open(record_path, "rb").read(), main_name):
            with open(record_path, "wb") as f:
                f.write(damaged)
            for path in (starts, report):
                if os.path.exists(path):
                    os.remove(path)
            code, messages = launch(exe, starts=starts, report=report)
            started = open(starts).read().splitlines() if os.path.exists(starts) else []
            reported = open(report, "rb").read().decode("utf-8", "replace") if os.path.exists(report) else ""
            self.check(code == CODE and messages == "" and same_tree(cache, folder) and
                  open(record_path, "rb").read() != damaged,
                  "a completion record with %s: the next launch repairs the directory and its record" % what)
            self.check(len(started) == 1 and inside in reported.lower(),
                  "and the child started once, from the cache directory: %r" % started)
        self.check(siblings(name) == [os.path.basename(cache)], "no sibling is left behind: %r" % siblings(name))
        os.remove(decoy)
        remove(name)

    def test_wide_tree_repair(self):
        """A tree of 80 directories, which the check lists on several threads:
        a fault in any of them, the first, a middle or the last one listed, is
        found, and the intact tree still runs from the cache."""
        name, folder, exe, cache = self.installed_app(
            "cacheWide", {"d%02d/sub/f.txt" % i: b"file %d " % i * 50 for i in range(40)})
        marker = os.path.join(cache, "d39", "sub", "made-by-the-app.txt")
        open(marker, "wb").close()
        code, _ = launch(exe)
        self.check(code == CODE and os.path.exists(marker), "a wide intact tree runs from the cache as it is")
        for what, relative in (("first", "d00/sub/f.txt"), ("middle", "d20/sub/f.txt"), ("last", "d39/sub/f.txt")):
            path = os.path.join(cache, relative)
            open(path, "ab").write(b"+")
            code, _ = launch(exe)
            self.check(code == CODE and same_tree(cache, folder) and not os.path.exists(marker),
                  "a file grown in the %s directory of a wide tree: the next launch repairs it" % what)
            marker_dir = os.path.dirname(marker)
            os.makedirs(marker_dir, exist_ok=True)
            open(marker, "wb").close()
        shutil.rmtree(os.path.join(cache, "d20", "sub"))
        code, _ = launch(exe)
        self.check(code == CODE and same_tree(cache, folder), "a directory deleted in a wide tree: the next launch repairs it")
        self.check(siblings(name) == [os.path.basename(cache)], "repairs leave no sibling behind: %r" % siblings(name))
        remove(name)

    def test_not_ours(self):
        name, folder, exe, cache = self.installed_app("cacheNotOurs")
        good = os.path.join(scratch, "good-copy")
        shutil.copytree(cache, good, symlinks=True, copy_function=shutil.copy2)

        # A file where the directory should be.
        shutil.rmtree(cache)
        open(cache, "wb").write(b"not a directory")
        code, _ = launch(exe)
        self.check(code == CODE and os.path.isdir(cache) and not os.path.islink(cache) and same_tree(cache, folder),
              "a file named like the cache directory is not used; a directory is installed in its place")
        aside = [os.path.join(CACHE_ROOT, n) for n in siblings(name) if ".old-" in n]
        self.check(len(aside) == 1 and open(aside[0], "rb").read() == b"not a directory", "the file is moved aside")
        for path in aside:
            os.remove(path)

        # A link (a Unix symlink in the Wine drive) to a complete copy.
        decoy = os.path.join(scratch, "decoy")
        shutil.copytree(good, decoy, copy_function=shutil.copy2)
        with open(os.path.join(decoy, "unlisted-marker"), "wb") as f:
            f.write(b"m")
        shutil.rmtree(cache)
        os.symlink(decoy, cache)
        code, _ = launch(exe)
        self.check(code == CODE and os.path.islink(cache) and siblings(name) == [os.path.basename(cache)],
              "a link to a complete copy is not used nor touched: the launch ran from its own copy and deleted it: %r"
              % siblings(name))
        self.check(sorted(os.listdir(decoy)) == sorted(os.listdir(good) + ["unlisted-marker"]),
              "the link's target is left untouched")
        os.remove(cache)

        # Another user's complete copy (Wine shows a folder of another Unix
        # user as owned by someone else).
        shutil.copytree(good, cache, copy_function=shutil.copy2)
        for directory, dirs, files in os.walk(cache):
            for entry in [directory] + [os.path.join(directory, n) for n in dirs + files]:
                os.chown(entry, 54321, 54321)
        code, _ = launch(exe)
        self.check(code == CODE and os.stat(cache).st_uid == os.getuid() and same_tree(cache, folder),
              "another user's directory is not used; one of this user is installed in its place")
        aside = [n for n in siblings(name) if ".old-" in n]
        self.check(len(aside) == 1 and os.stat(os.path.join(CACHE_ROOT, aside[0])).st_uid == 54321,
              "the other user's directory is moved aside, not deleted: %r" % siblings(name))
        remove(name)

    def test_record_confined(self):
        """A completion record whose main program's name leads outside the cache
        directory, names a drive, a stream or a device, is rooted, or names a
        file that the record does not list: the directory counts as damaged and
        is repaired, and only the application's own main program starts."""
        name, folder, exe, cache = self.installed_app("cacheConfined")
        elsewhere = os.path.join(CACHE_ROOT, "elsewhere%d" % os.getpid())
        os.makedirs(elsewhere)
        shutil.copy(ARGS.probe, os.path.join(elsewhere, "evil.exe"))
        record_path = os.path.join(cache, RECORD)
        main, executable, _ = payload_format.completion_texts(open(record_path, "rb").read())
        report = os.path.join(scratch, name + "-report.txt")
        starts = os.path.join(scratch, name + "-starts.txt")
        for what, named in (("climbing out with ..", "..\\elsewhere%d\\evil.exe" % os.getpid()),
                            ("climbing out with .. and /", "data/../../elsewhere%d/evil.exe" % os.getpid()),
                            ("with a drive", "C:\\users\\evil.exe"),
                            ("with a full path", windows(os.path.join(elsewhere, "evil.exe"))),
                            ("with a stream", main + ":evil"),
                            ("with a device name", "data\\nul.exe"),
                            ("rooted", "\\" + main),
                            ("not listed in the record", "data\\evil.exe")):
            # The record of the directory as it is (each repair lists new times),
            # with the main program's name changed and nothing else.
            genuine = open(record_path, "rb").read()
            shutil.copy(ARGS.probe, os.path.join(cache, "data", "evil.exe"))
            open(record_path, "wb").write(payload_format.completion_record(genuine, named, executable))
            for path in (report, starts):
                if os.path.exists(path):
                    os.remove(path)
            code, _ = launch(exe, report=report, starts=starts)
            module = report_field(report, "module") or ""
            self.check(code == CODE and module.lower().endswith(("\\%s\\%s" % (os.path.basename(cache), main)).lower()) and
                  len(open(starts).read().splitlines()) == 1,
                  "a record naming the main program %s: only the cache's own main program starts (%r)" % (what, module))
            self.check(payload_format.completion_texts(open(record_path, "rb").read())[0] == main and
                  not os.path.exists(os.path.join(cache, "data", "evil.exe")) and same_tree(cache, folder),
                  "and the directory is repaired: %r" % siblings(name))
        shutil.rmtree(elsewhere)
        remove(name)

    def test_links_in_cache_deletions(self):
        """Links to outside files and directories, planted in T before a repair
        (T is moved aside and swept) and in stale siblings before a sweep,
        one whose completion record is itself a link: whatever is deleted,
        the outside files stay byte for byte."""
        outside, before = outside_tree()

        for with_directory_link in (False, True):
            name, folder, exe, cache = self.installed_app("cacheLinkRepair")
            plant_links(cache, outside, with_directory_link)
            os.truncate(os.path.join(cache, "data", "deep", "table.bin"), 100)
            code, _ = launch(exe)
            what = "file and directory links" if with_directory_link else "file links"
            self.check(code == CODE and same_tree(cache, folder), "%s in a damaged T: the next launch repairs it" % what)
            self.check(tree_files(outside) == before, "and the files outside T that its links led to stay byte for byte")
            if not with_directory_link:
                self.check(siblings(name) == [os.path.basename(cache)],
                      "the old T, its file links out, is swept whole: %r" % siblings(name))
            remove(name)

        name, folder, exe, cache = self.installed_app("cacheLinkSweep")
        file_links_only = cache + ".old-1234-5678"
        both = cache + ".old-1235-5678"
        for sibling, with_directory_link in ((file_links_only, False), (both, True)):
            shutil.copytree(cache, sibling)
            plant_links(sibling, outside, with_directory_link)
        os.remove(os.path.join(file_links_only, RECORD))
        os.symlink(os.path.join(outside, "record.bin"), os.path.join(file_links_only, RECORD))
        shutil.rmtree(cache)
        code, _ = launch(exe)
        self.check(code == CODE and same_tree(cache, folder), "an install beside siblings with links runs")
        self.check(tree_files(outside) == before, "the sweep leaves the files outside that the siblings' links led to, "
              "their completion record's too, byte for byte")
        self.check(not os.path.lexists(file_links_only), "a sibling with file links only is swept whole: %r" % siblings(name))
        remove(name)


class Updates(CachedModeCase):
    """Versions of one application at one path, and two applications side by side: the old
    version's directory removed once it no longer runs, the others kept warm."""

    def test_update(self):
        """An update puts the new version at the old one's path: the launch of
        the new version removes the old version's directory, at once when it no
        longer runs, else at a later launch once it has ended."""
        name, old_folder, old, new, old_cache, new_cache, app = self.two_versions("cacheUpdate")
        self.check(old_cache != new_cache, "two payloads give two directory names")
        place(app, old)
        launch(app)
        place(app, new)
        code, _ = launch(app)
        self.check(code == CODE and os.path.isdir(new_cache) and not os.path.exists(old_cache),
              "an update to a new digest installs its directory and removes the old one: %r" % siblings(name))

        # The old version runs (its files in use) when the update arrives.
        remove(name)
        place(app, old)
        launch(app)
        report = os.path.join(scratch, "old-report.txt")
        running = launch(app, code=11, sleep_ms=6000, background=True, report=report, log=app + "-old")
        self.check(wait_for(report), "the old version's launch starts its child")
        place(app, new)
        code, _ = launch(app)
        self.check(code == CODE and os.path.isdir(new_cache), "an update arriving while the old version runs installs")
        self.check(os.path.isfile(os.path.join(old_cache, RECORD)) and same_tree(old_cache, old_folder),
              "and leaves the directory in use complete: %r" % siblings(name))
        code, _ = finish(running, app + "-old")
        self.check(code == 11, "the old version's run ends normally, with its code")
        code, _ = launch(app)
        self.check(code == CODE and siblings(name) == [os.path.basename(new_cache)],
              "the next launch, once the old version no longer runs, removes its directory: %r" % siblings(name))
        remove(name)

    def test_two_paths_stay_warm(self):
        """Two executables at two paths whose main programs share a name: two
        applications, or two versions of one kept side by side. Launched in
        turn, each runs from its own cache directory, which stays in place:
        nothing is extracted again, nothing is evicted."""
        name = "cacheTwo%d" % os.getpid()
        exes = [self.pack(make_app(name, extra=b"product A"), name), self.pack(make_app(name, extra=b"product B"), name)]
        caches = [cache_dir(name, exe) for exe in exes]
        for exe in exes:
            launch(exe)
        self.check(siblings(name) == sorted(os.path.basename(cache) for cache in caches),
              "the second one's first launch leaves the first one's directory: %r" % siblings(name))
        if siblings(name) != sorted(os.path.basename(cache) for cache in caches):
            remove(name)
            return
        markers = [warm_marker(cache) for cache in caches]
        identities = [os.stat(cache).st_ino for cache in caches]
        codes = [launch(exe)[0] for _ in range(3) for exe in exes]
        self.check(codes == [CODE] * 6, "launches in turn end with the child's code: %r" % codes)
        self.check(all(os.path.exists(marker) for marker in markers) and
              [os.stat(cache).st_ino for cache in caches] == identities,
              "and both cache directories stayed warm, none extracted again")
        self.check(siblings(name) == sorted(os.path.basename(cache) for cache in caches),
              "the two directories and nothing else: %r" % siblings(name))
        remove(name)

    def test_update_path_in_other_case(self):
        """Windows tells paths apart without regard to letter case: an update
        whose file name differs from the old one's in case alone is the same
        application, and removes the old version's directory."""
        name, _, old, new, old_cache, new_cache, app = self.two_versions("cacheCase", "-Installed.exe")
        place(app, old)
        launch(app)
        os.remove(app)
        renamed = os.path.join(scratch, name.upper() + "-INSTALLED.EXE")
        place(renamed, new)
        code, _ = launch(renamed, log=app)
        self.check(code == CODE and os.path.isdir(new_cache) and not os.path.exists(old_cache),
              "an update at the same path spelled in other letter case removes the old version: %r" % siblings(name))
        remove(name)

    def test_record_without_executable(self):
        """A directory whose record is of the earlier version, without the
        executable's path: it still runs at once, and since it cannot be shown
        to belong to the application, an update at the same path leaves it."""
        name, _, old, new, old_cache, new_cache, app = self.two_versions("cacheEarlier")
        place(app, old)
        launch(app)
        record = os.path.join(old_cache, RECORD)
        main, executable, _ = payload_format.completion_texts(open(record, "rb").read())
        self.check(executable.lower().endswith(os.path.basename(app).lower()),
              "a new record names the executable that installed it: %r" % executable)
        earlier = payload_format.completion_record(open(record, "rb").read(), main, None)
        open(record, "wb").write(earlier)
        marker = warm_marker(old_cache)
        code, _ = launch(app)
        self.check(code == CODE and os.path.exists(marker) and open(record, "rb").read() == earlier,
              "a record of the earlier version is run from as it is")
        place(app, new)
        code, _ = launch(app)
        self.check(code == CODE and os.path.isdir(new_cache) and os.path.exists(marker),
              "an update at the same path leaves the directory it cannot tell: %r" % siblings(name))
        remove(name)


class Sweep(CachedModeCase):
    """What a launch removes beside its cache directory: the leftovers of dead launches, and
    nothing in a folder that is not the cached mode's own."""

    def test_stale_siblings_swept(self):
        """A warm launch, which installs nothing, removes the extractions of
        launches that are gone (a process id since reused among them) and the
        directories moved aside, whatever application they were of, once its
        child runs; it leaves the extraction of a launch that still runs, a link, a file, another user's directory
        and names of any other form, and never goes through a link."""
        name, folder, exe, cache = self.installed_app("cacheStale")
        marker = warm_marker(cache)
        dead = 4000004
        report = os.path.join(scratch, name + "-running.txt")
        running = launch(exe, sleep_ms=12000, background=True, report=report, log=exe + "-running")
        if not self.check(wait_for(report, "parent"), "the long launch starts its child"):
            return
        live = int(report_field(report, "parent"))
        outside = os.path.join(scratch, "outside-of-the-cache")
        os.makedirs(outside)
        open(os.path.join(outside, "keep.txt"), "wb").write(b"keep")
        other = os.path.join(CACHE_ROOT, "otherApp%d-0123456789abcdef" % os.getpid())
        # A sibling names its launch's process and the system time (FILETIME
        # units) the launch named it at. A running process created after that
        # time holds a reused id: that sibling's launch is gone too.
        now = int((time.time() + 11644473600) * 10**7)
        removed = [cache + ".partial-%d-1" % dead, cache + ".old-%d-2" % dead, other + ".partial-%d-3" % dead,
                   other + ".old-%d-4" % dead, cache + ".partial-%d-10" % live]
        for path in removed:
            shutil.copytree(cache, path, copy_function=shutil.copy2)
        kept = [cache + ".partial-%d-%d" % (live, now), cache + ".weird", os.path.join(CACHE_ROOT, name + "-nothex"),
                other + ".partial-0-6", cache + ".partial-%d-7" % dead]
        for path in kept:
            os.makedirs(path)
            open(os.path.join(path, "inside.txt"), "wb").write(b"inside")
        for entry in [kept[-1]] + [os.path.join(kept[-1], "inside.txt")]:
            os.chown(entry, 54321, 54321)
        link = cache + ".old-%d-8" % dead
        os.symlink(outside, link)
        plain_file = cache + ".partial-%d-9" % dead
        open(plain_file, "wb").write(b"a file")
        # The warm launch's child stays a while: the sweep is done before it ends.
        warm_report = os.path.join(scratch, name + "-warm.txt")
        warm = launch(exe, sleep_ms=8000, background=True, report=warm_report)
        self.check(wait_for(warm_report), "the warm launch starts its child")
        for _ in range(100):
            if not any(os.path.exists(path) for path in removed):
                break
            time.sleep(0.05)
        swept_while_running = warm.poll() is None and not any(os.path.exists(path) for path in removed)
        code, _ = finish(warm, exe)
        self.check(code == CODE and os.path.exists(marker), "a warm launch runs from its cache directory")
        self.check(swept_while_running,
              "and, while its child runs, removes the extractions of dead launches and the directories moved aside: %r"
              % siblings(name))
        self.check(all(os.path.isfile(os.path.join(path, "inside.txt")) for path in kept) and os.path.islink(link) and
              os.path.isfile(plain_file) and open(os.path.join(outside, "keep.txt"), "rb").read() == b"keep",
              "and leaves a running launch's extraction, other names, another user's, a link, a file: %r"
              % siblings(name))
        code, _ = finish(running, exe + "-running")
        self.check(code == CODE, "the launch that ran meanwhile ends normally")
        os.remove(link)
        remove(name)
        remove(os.path.basename(other).split("-")[0])

    def test_sweep_only_in_its_folder(self):
        """An executable whose cache template is not the cached mode's own (its
        folder renamed in the mode record) runs from its directory, but sweeps
        nothing: it cannot know what that folder holds."""
        name = "cacheFolder%d" % os.getpid()
        exe = self.pack(make_app(name), name)
        directory_name = os.path.basename(cache_dir(name, exe))
        standard = "{LOCAL_APPDATA}\\kestav-onefile\\".encode("utf-16-le")
        record = damage_payload(exe, lambda record: record.find(standard),
                                "{LOCAL_APPDATA}\\kestav-onefilX\\".encode("utf-16-le"),
                                payload_format.CACHE_MODE_RESOURCE_ID)
        self.check(standard in record, "the mode record holds the cached mode's own template")
        folder = os.path.join(os.path.dirname(CACHE_ROOT), "kestav-onefilX")
        cache = os.path.join(folder, directory_name)
        stale = cache + ".partial-4000004-1"
        os.makedirs(stale)
        code, _ = launch(exe)
        code_warm, _ = launch(exe)
        self.check(code == CODE and code_warm == CODE and os.path.isfile(os.path.join(cache, RECORD)),
              "it installs its directory in the other folder and runs from it")
        self.check(os.path.isdir(stale), "and leaves a dead launch's extraction there alone: %r" % os.listdir(folder))
        shutil.rmtree(folder)


class Interruptions(CachedModeCase):
    """A launch ended from outside: killed during its extraction or around its child's
    start, or sent a console event."""

    def test_kill_during_extraction(self):
        name = "cacheKill%d" % os.getpid()
        # Enough files that the extraction, on several writer threads, takes
        # well over the 800 ms before the kill under Wine.
        files = {"lib/d%03d/f%05d.bin" % (i % 120, i): os.urandom(512) + bytes([i % 256]) * 8000 for i in range(12000)}
        folder = make_app(name, files)
        exe = self.pack(folder, name)
        cache = cache_dir(name, exe)
        code, _ = launch(exe, timeout_ms=800)
        partial = [n for n in siblings(name) if ".partial-" in n]
        self.check(code == 0xDEAD and not os.path.exists(cache) and len(partial) == 1,
              "a launcher ended during extraction (TerminateProcess) leaves no cache directory, only its sibling: %r"
              % siblings(name))
        code, _ = launch(exe)
        self.check(code == CODE and same_tree(cache, folder), "the next launch installs a complete cache directory")
        # Under heavy load the shell's deletion of the ended launch's sibling
        # can stop partway for a few seconds after the kill (seen under Wine,
        # cause not found); the sweep is best effort, so a later launch must
        # finish it.
        codes = []
        for _ in range(5):
            if siblings(name) == [os.path.basename(cache)]:
                break
            time.sleep(1)
            codes.append(launch(exe)[0])
        self.check(set(codes) <= {CODE} and siblings(name) == [os.path.basename(cache)],
              "and the launches after it sweep the dead launch's sibling: %r" % siblings(name))
        remove(name)

    def test_kill_around_start(self):
        """The launcher ended (TerminateProcess, from the driver) at moments
        around its child's creation, from a complete cache directory (the
        child is created while the check runs) and from an empty one (after
        the install): no child of the launcher survives it. The executable is
        packed onto the test-only launcher build with marks at those moments."""
        name = "cacheStartKill%d" % os.getpid()
        folder = make_app(name)
        exe = os.path.join(scratch, name + "-marked.exe")
        stub = os.path.join(os.path.dirname(ARGS.driver), "kestav-launcher-marks.exe")
        result = subprocess.run([ARGS.tool, "pack", folder, "-o", exe, "--cache", "--quiet", "--level", "3",
                                 "--main", name + ".exe", "--stub", stub], capture_output=True, text=True)
        self.check(result.returncode == 0, "pack --cache onto the marked launcher: " + result.stderr.strip())
        launch(exe)
        # Each mark at once and half-way through its 150 ms pause; not inside
        # CreateProcessW, which under Wine can leave a process blocked for ever
        # in its start (see start_kill_tests.cpp).
        moments = [(mark, delay) for mark in range(4) for delay in (0, 75)]
        for warm in (True, False):
            for mark, delay in moments:
                if not warm:
                    remove(name)
                command = [ARGS.wine_run, ARGS.driver, "--no-std-handles", "--timeout-ms", "30000",
                           "--kill-at-mark", str(mark), "--kill-delay-ms", str(delay),
                           "--set", "PROBE_SLEEP_MS=600000", exe, "app.exe"]
                text = subprocess.run(command, capture_output=True, text=True).stdout
                self.check("killed 1" in text and "survivors 0" in text,
                      "a %s launch ended at mark %d +%d ms leaves no child running: %r"
                      % ("warm" if warm else "cold", mark, delay, text))
        remove(name)

    def test_console_event(self):
        name, folder, exe, cache = self.installed_app("cacheEvent")
        report = os.path.join(scratch, "event-report.txt")
        result_file = os.path.join(scratch, "event-result.txt")
        # The probe records the event and keeps running until the launcher's
        # grace ends it.
        text = launch_with_console_event(exe, 1500, result_file, [
            "--timeout-ms", "30000", "--set", "PROBE_REPORT=" + windows(report), "--set", "PROBE_IGNORE_CTRL=1",
            "--set", "PROBE_SLEEP_MS=60000"])
        self.check(ended_by_itself(text),
              "a console event during a cached run ends the launch after the child's grace, long before the child "
              "would: %r" % text)
        self.check(os.path.isfile(os.path.join(cache, RECORD)) and same_tree(cache, folder),
              "and deletes nothing: the cache directory stays complete")
        remove(name)

    def test_console_event_during_check(self):
        """Console events sent at moments spread over a warm launch of a wide
        tree: before the launcher's handler is in place, while the check lists
        the tree beside the suspended child, and once the child runs. Whenever
        the event lands, the launch ends, the cache directory stays complete
        and in place, nothing is left beside it, and the child starts once at
        most."""
        name, folder, exe, cache = self.installed_app("cacheEventCheck",
                                                 {"d%03d/f.txt" % i: b"file %d " % i * 20 for i in range(300)})
        starts = os.path.join(scratch, name + "-starts.txt")
        result_file = os.path.join(scratch, name + "-result.txt")
        for delay in (20, 50, 70, 90, 110, 130, 160, 200):
            if os.path.exists(starts):
                os.remove(starts)
            text = launch_with_console_event(exe, delay, result_file,
                                             ["--timeout-ms", "15000", "--set", "PROBE_STARTS=" + windows(starts)])
            started = open(starts).read().splitlines() if os.path.exists(starts) else []
            self.check(ended_by_itself(text),
                  "an event %d ms into a warm launch: the launch ends (%r)" % (delay, text))
            self.check(os.path.isfile(os.path.join(cache, RECORD)) and same_tree(cache, folder) and
                  siblings(name) == [os.path.basename(cache)] and len(started) <= 1,
                  "and the cache directory stays complete, alone, and the child started at most once: %r %r"
                  % (siblings(name), started))
        remove(name)


class Failures(CachedModeCase):
    """Installs that fail: a damaged frame, a refused name, a full disk; each fails as the
    temporary mode does and leaves nothing in the cache."""

    def test_damaged_launch_leaves_nothing(self):
        """A frame whose decoding fails once files are written: in the middle of
        an entry, its file still open, or only at the content checksum at the
        frame's end. The launch reports it and leaves neither a cache directory
        nor a sibling of its own."""
        name = "cacheDamaged%d" % os.getpid()
        words = [b"alpha", b"beta", b"gamma", b"delta", b"omega", b"sigma", b"kappa"]
        text = b" ".join(words[(i * 7919) % 7] + b"%d" % (i % 1000) for i in range(600000))
        exe = self.pack(make_app(name, {"big/text.txt": text}), name)
        size = len(payload_format.payload_resource_of(exe))
        for what, position, data in (("in the middle of an entry", size // 2, b"\xff" * 64),
                                     ("at the content checksum", -payload_format.TRAILER_SIZE - 4, b"\0\0\0\0")):
            damaged = os.path.join(scratch, "%s-%d.exe" % (name, position & 0xFFFF))
            shutil.copy(exe, damaged)
            damage_payload(damaged, position, data)
            code, messages = launch(damaged)
            self.check(code == 2 and "couldn't decode attached data" in messages,
                  "a frame damaged %s is refused (status %d, %r)" % (what, code, messages))
            self.check(siblings(name) == [], "and the launch leaves nothing in the cache: %r" % siblings(name))
        remove(name)

    def test_install_failures(self):
        """The install's first failure in stream order, on writer threads, is
        the one-thread extraction's: a damaged block in the middle of the frame,
        the content checksum at its end, a name that the system refuses in the
        middle of the stream and a file in the way of a later entry's
        directory."""
        name = "cacheFails%d" % os.getpid()
        # Text before and after the noise, so that the noise's stored blocks and
        # the compressed blocks around them lie in the middle of the frame.
        files = dict(many_files("a", 120), **many_files("z", 120))
        files["m/noise.bin"] = damage.noise(3 << 20, 7)
        exe = self.pack(make_app(name, files), name)
        offset, size = damage.payload_offset(exe)
        with open(exe, "rb") as f:
            f.seek(offset)
            frame = f.read(size)[len(payload_format.SIGNATURE):-payload_format.TRAILER_SIZE]
        blocks, checksum = damage.frame_layout(frame)
        frame_start = offset + len(payload_format.SIGNATURE)
        compressed = [b for b in blocks if b[1] == damage.BLOCK_COMPRESSED]
        middle = compressed[len(compressed) // 2]
        for what, at in (("a damaged block in the middle of the frame", frame_start + middle[0] + middle[2] // 2),
                         ("a damaged content checksum at the frame's end", frame_start + checksum + 1)):
            broken = damage.flipped(exe, at, exe[:-4] + "-broken.exe")
            self.same_failure(name, broken, what)

        probe = open(ARGS.probe, "rb").read()
        before = b"".join(damage.entry("a\\f%03d.txt" % i, 5000, bytes([i]) * 5000) for i in range(150))
        after = b"".join(damage.entry("z\\f%03d.txt" % i, 5000, bytes([i]) * 5000) for i in range(150))
        for what, middle_entries in (
                ("a name that the system refuses in the middle", damage.entry("m\\bad|name.txt", 3, b"bad")),
                ("a file in the way of a later entry's directory in the middle",
                 damage.entry("m\\blocker", 4, b"file") + damage.entry("m\\blocker\\inner.txt", 5, b"inner"))):
            crafted = exe[:-4] + "-crafted.exe"
            shutil.copy(exe, crafted)
            same_size_crafted(crafted, damage.entry(name + ".exe", len(probe), probe) + before + middle_entries + after +
                              b"\0\0")
            self.same_failure(name, crafted, what)
        remove(name)

    def test_install_disk_full(self):
        """A disk that fills up at the install's first file, and at its last:
        the cache root and the temporary folder on small file systems (mounted
        here; skipped where mounting is refused)."""
        name = "cacheFull%d" % os.getpid()
        noise = damage.noise(3 << 20, 11)
        first_folder = make_app(name, many_files("b", 40))
        with open(os.path.join(first_folder, name + ".exe"), "ab") as f:
            f.write(noise)  # after the image: the program still runs, and fills the disk
        last_folder = make_app(name, dict(many_files("b", 40), **{"zz/last.bin": noise}))
        os.makedirs(CACHE_ROOT, exist_ok=True)
        temp_disk = tempfile.mkdtemp(prefix="tmpdisk-", dir=scratch)
        mounted = []
        for point in (CACHE_ROOT, temp_disk):
            if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "kestav-small-cache", point],
                              stderr=subprocess.DEVNULL).returncode == 0:
                mounted.append(point)
        try:
            if len(mounted) < 2:
                self.skipTest("mounting a small file system was refused")
            for what, folder in (("the disk full at the first file", first_folder),
                                 ("the disk full at the last file", last_folder)):
                self.same_failure(name, self.pack(folder, name), what, temp_disk)
        finally:
            for point in mounted:
                subprocess.run(["umount", point])


if __name__ == "__main__":
    ARGS = launcher_arguments()
    CACHE_ROOT = cache_root(ARGS.wine_run)
    STUB = os.path.join(os.path.dirname(os.path.abspath(ARGS.driver)), "kestav-launcher.exe")
    scratch = tempfile.mkdtemp(prefix="kestav-cache-e2e-")
    try:
        unittest.main(argv=[sys.argv[0], "-v"])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
