#!/usr/bin/env python3
"""The cached mode against what other programs of the user do to its files,
end to end: executables packed by the real packer with --cache, run under
Wine through driver.exe (exit codes read on the Windows side), their cache
root (the Wine prefix's local application data folder) changed from the
Linux side.

- an elevated launch (the test-only launcher whose token query answers as
  Windows does for a program started as administrator) never runs the cache
  directory's files, however complete they look, and runs a fresh private
  copy in the temporary folder;
- a file link in a cache directory, which passes the size and time check
  as the file it leads to, is damage: the next launch repairs it;
- the sweep sees every directory of a crowded cache root;
- a cache root that cannot be used (a file, read-only, full) leaves the
  temporary mode: the program runs, with its exit code, and nothing is said.

Each case packs an application of its own (probe.exe under a main name of
its own) and removes its directories at the end."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
import payload_format  # noqa: E402
from cache_dirs import cache_siblings, cached_digest, remove_cache_dirs  # noqa: E402
from driver_report import driver_exit_code  # noqa: E402
from e2e_common import launcher_arguments, tree_files  # noqa: E402
from windows_paths import cache_root, windows_path as windows  # noqa: E402

RECORD = payload_format.COMPLETION_RECORD_NAME
CODE = 0x1234ABCD
ARGS = None  # the packer, the build's wine-run, the driver and the probe child
ELEVATED_STUB = None  # the test-only launcher whose token query answers elevated
CACHE_ROOT = None  # the cached mode's folder in the Wine prefix
scratch = None  # this run's folder for applications, executables and logs


def make_app(name):
    """probe.exe as NAME.exe and a data file below two directories."""
    folder = tempfile.mkdtemp(prefix="app-", dir=scratch)
    shutil.copy(ARGS.probe, os.path.join(folder, name + ".exe"))
    os.makedirs(os.path.join(folder, "data", "deep"))
    with open(os.path.join(folder, "data", "deep", "table.bin"), "wb") as f:
        f.write(b"table " * 5000)
    return folder


def cache_dir(name, exe):
    return os.path.join(CACHE_ROOT, name + "-" + cached_digest(ARGS.tool, exe))


def siblings(name):
    return cache_siblings(CACHE_ROOT, name)


def remove(name):
    remove_cache_dirs(CACHE_ROOT, name)


class Launch:
    """One run of an executable through the driver, with TMP and TEMP in a
    folder of its own: the exit code, what it wrote on both streams, the
    probe's report (its own path as "module"), the temporary folder."""

    def __init__(self, exe, sleep_ms=0, background=False):
        self.exe = exe
        self.temp = tempfile.mkdtemp(prefix="tmp-", dir=scratch)
        self.report_path = self.temp + "-report.txt"
        self.starts = self.temp + "-starts.txt"
        command = [ARGS.wine_run, ARGS.driver, "--stdout", self.temp + ".out", "--stderr", self.temp + ".err",
                   "--timeout-ms", "120000", "--set", "TMP=" + windows(self.temp),
                   "--set", "TEMP=" + windows(self.temp), "--set", "PROBE_EXIT_CODE=%d" % CODE,
                   "--set", "PROBE_SLEEP_MS=%d" % sleep_ms, "--set", "PROBE_REPORT=" + windows(self.report_path),
                   "--set", "PROBE_STARTS=" + windows(self.starts), exe, "app.exe"]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not background:
            self.finish()

    def finish(self):
        stdout, _ = self.process.communicate()
        self.code = driver_exit_code(stdout)
        self.messages = (open(self.temp + ".out", "rb").read() + open(self.temp + ".err", "rb").read()).decode(
            "utf-8", "replace")
        return self

    def module(self):
        """Where the child ran from, as Windows named it; "" without a report."""
        if not os.path.exists(self.report_path):
            return ""
        for line in open(self.report_path, encoding="utf-8").read().splitlines():
            if line.startswith("module="):
                return line[len("module="):]
        return ""

    def ran_from_fresh_copy(self):
        """The child ran once, from a onefile_ directory in this launch's
        temporary folder, and the folder was left empty."""
        started = open(self.starts).read().splitlines() if os.path.exists(self.starts) else []
        inside = windows(self.temp).lower() + "\\onefile_"
        return len(started) == 1 and self.module().lower().startswith(inside) and os.listdir(self.temp) == []

    def ran_from(self, cache, name):
        """The child ran from the cache directory `cache`, as NAME.exe."""
        return self.module().lower().endswith(("\\%s\\%s.exe" % (os.path.basename(cache), name)).lower())


def warm_marker(cache):
    """A file of the application's own in the cache directory: a launch that
    runs from the directory leaves it, one that extracts again does not."""
    path = os.path.join(cache, "made-by-the-app.txt")
    open(path, "wb").close()
    return path


def mounted_over_root(options):
    """Mounts a small tmpfs with `options` over the cache root; False where
    mounting is refused."""
    os.makedirs(CACHE_ROOT, exist_ok=True)
    return subprocess.run(["mount", "-t", "tmpfs", "-o", options, "kestav-unusable-cache", CACHE_ROOT],
                          stderr=subprocess.DEVNULL).returncode == 0


class HardeningCase(unittest.TestCase):
    """A case of the cached mode against other programs. Its checks are soft: each one
    that fails is reported and the case goes on."""

    def check(self, condition, what):
        """Reports the check's outcome on this case and returns it."""
        with self.subTest(what):
            self.assertTrue(condition, what)
        return condition

    def pack(self, folder, name, stub=None, suffix=""):
        exe = os.path.join(scratch, name + suffix + ".exe")
        command = [ARGS.tool, "pack", folder, "-o", exe, "--cache", "--quiet", "--level", "3", "--main", name + ".exe"]
        if stub:
            command += ["--stub", stub]
        result = subprocess.run(command, capture_output=True, text=True)
        self.check(result.returncode == 0, "pack --cache %s%s: %s" % (name, suffix, result.stderr.strip()))
        return exe


class ElevatedLaunch(HardeningCase):
    """An elevated launch never runs the cache directory's files."""

    def test_elevated_launch(self):
        """The same payload on the elevated test launcher has the same cache
        directory. A complete one, rewritten the way a program of the user can
        without the check noticing (same size, last-write time put back), still
        runs as the cache for the unelevated launch; the elevated one never runs
        it: its child runs from a fresh private copy in the temporary folder,
        which it deletes, and the cache directory stays as it was."""
        name = "hardElevated%d" % os.getpid()
        folder = make_app(name)
        plain = self.pack(folder, name)
        elevated = self.pack(folder, name, stub=ELEVATED_STUB, suffix="-elevated")
        cache = cache_dir(name, plain)
        self.check(cache_dir(name, elevated) == cache, "the elevated launcher's executable has the same cache directory")

        launch = Launch(elevated)
        self.check(launch.code == CODE and launch.messages == "" and launch.ran_from_fresh_copy(),
              "an elevated launch with no cache runs a fresh copy in the temporary folder: %r, %r, %r"
              % (launch.code, launch.messages, launch.module()))
        self.check(siblings(name) == [], "and makes nothing in the cache root: %r" % siblings(name))

        Launch(plain)
        table = os.path.join(cache, "data", "deep", "table.bin")
        times = os.stat(table)
        with open(table, "r+b") as f:
            f.write(b"TABLE ")
        os.utime(table, ns=(times.st_atime_ns, times.st_mtime_ns))
        marker = warm_marker(cache)
        before = tree_files(cache)
        launch = Launch(plain)
        self.check(launch.code == CODE and launch.ran_from(cache, name) and os.path.exists(marker),
              "a same-size rewrite with its time put back passes the unelevated launch's check: %r" % launch.module())
        launch = Launch(elevated)
        self.check(launch.code == CODE and launch.messages == "" and launch.ran_from_fresh_copy(),
              "an elevated launch beside that complete cache directory runs a fresh copy: %r" % launch.module())
        self.check(tree_files(cache) == before and siblings(name) == [os.path.basename(cache)],
              "and leaves the cache directory as it was, nothing beside it: %r" % siblings(name))
        remove(name)


class LinksInTheCache(HardeningCase):
    """A file link in a cache directory is damage, repaired by the next launch."""

    def test_file_link_is_damage(self):
        """A file of the cache directory replaced by a Unix symbolic link to an
        identical copy outside (same size, same last-write time: the listing
        shows the copy's): the next launch repairs the directory instead of
        running through the link, and the copy outside stays as it was."""
        for what, relative in (("a data file", os.path.join("data", "deep", "table.bin")),
                               ("the main program", None)):
            name = "hardLink%d%s" % (os.getpid(), "Main" if relative is None else "Data")
            folder = make_app(name)
            exe = self.pack(folder, name)
            cache = cache_dir(name, exe)
            Launch(exe)
            relative = relative or name + ".exe"
            inside = os.path.join(cache, relative)
            outside = os.path.join(scratch, name + "-outside-copy")
            shutil.copy2(inside, outside)
            kept = open(outside, "rb").read()
            os.remove(inside)
            os.symlink(outside, inside)
            marker = warm_marker(cache)
            launch = Launch(exe)
            self.check(launch.code == CODE and launch.messages == "" and not os.path.exists(marker),
                  "%s made a link: the next launch extracts again instead of running from the directory" % what)
            self.check(not os.path.islink(inside) and open(inside, "rb").read() == open(os.path.join(folder, relative),
                                                                                  "rb").read(),
                  "and the directory holds the real file again")
            self.check(launch.ran_from(cache, name) and open(outside, "rb").read() == kept,
                  "the child ran from the repaired directory; the file the link led to is unchanged: %r" % launch.module())
            remove(name)


class CacheRoot(HardeningCase):
    """A crowded cache root is swept whole; an unusable one leaves the temporary mode."""

    def test_crowded_root(self):
        """4,000 other directories in the cache root (well over the 1,024 that
        the sweep once looked at), named like other applications' cache
        directories, so that each costs the sweep an owner check and a record it
        cannot find, and one launch's 200 ms do not reach them all; and a stale
        ".old-" sibling listed after all of them (Wine, like NTFS, lists a
        directory in the order of its names). The warm launches after it, each
        going on where the last one's sweep stopped, reach and remove it, and
        leave the others."""
        name, other = "zHardCrowded%d" % os.getpid(), "aHardCrowdedOther%d" % os.getpid()
        folder = make_app(name)
        exe = self.pack(folder, name)
        cache = cache_dir(name, exe)
        Launch(exe)
        crowd = [os.path.join(CACHE_ROOT, "%s%04d-%016x" % (other, i, i)) for i in range(4000)]
        for path in crowd:
            os.makedirs(path)
        stale = cache + ".old-4000004-2"
        shutil.copytree(cache, stale, copy_function=shutil.copy2)
        listed = sorted(n for n in os.listdir(CACHE_ROOT) if os.path.isdir(os.path.join(CACHE_ROOT, n)))
        self.check(listed.index(os.path.basename(stale)) >= len(crowd),
              "the stale sibling is listed after the 4,000 others (at %d of %d)"
              % (listed.index(os.path.basename(stale)), len(listed)))
        # Each launch's sweep goes on where the last one stopped: under Wine one
        # looks at 400 to 1,300 of these directories in its 200 ms, fewer on a
        # busy machine.
        codes = []
        for _ in range(60):
            codes.append(Launch(exe).code)
            if not os.path.exists(stale):
                break
        self.check(set(codes) == {CODE} and not os.path.exists(stale),
              "the warm launches' sweep removes the stale sibling among 4,000 other directories (%d launches)"
              % len(codes))
        self.check(all(os.path.isdir(path) for path in crowd) and os.path.isdir(cache),
              "and leaves the other applications' directories and its own")
        for path in crowd:
            os.rmdir(path)
        remove(name)

    def test_unusable_root(self):
        """The cache root a file, read-only, and on a full disk (no inode left):
        the first launch cannot make its directory there, and runs in the
        temporary mode instead, with its exit code and nothing reported. Once
        the root is usable again, the next launch installs as always."""
        name = "hardRoot%d" % os.getpid()
        folder = make_app(name)
        exe = self.pack(folder, name)
        cache = cache_dir(name, exe)
        kept = CACHE_ROOT + ".kept-%d" % os.getpid()

        def root_a_file():
            if os.path.lexists(CACHE_ROOT):
                os.rename(CACHE_ROOT, kept)
            open(CACHE_ROOT, "wb").write(b"not a folder")
            return True

        def root_back_from_file():
            os.remove(CACHE_ROOT)
            if os.path.lexists(kept):
                os.rename(kept, CACHE_ROOT)

        def unmount():
            subprocess.run(["umount", CACHE_ROOT])

        for what, spoil, restore in (
                ("a file", root_a_file, root_back_from_file),
                ("read-only", lambda: mounted_over_root("ro,size=1m"), unmount),
                ("on a full disk", lambda: mounted_over_root("size=1m,nr_inodes=1"), unmount)):
            if not spoil():
                print("skip the cache root %s: mounting a small file system was refused" % what, flush=True)
                continue
            try:
                launch = Launch(exe)
            finally:
                restore()
            self.check(launch.code == CODE and launch.messages == "" and launch.ran_from_fresh_copy(),
                  "the cache root %s: the program runs from the temporary folder with its exit code, nothing said: "
                  "%r, %r, %r" % (what, launch.code, launch.messages, launch.module()))
            self.check(siblings(name) == [], "and nothing of it is in the usable cache root afterwards: %r" % siblings(name))
        launch = Launch(exe)
        self.check(launch.code == CODE and os.path.isfile(os.path.join(cache, RECORD)) and launch.ran_from(cache, name),
              "with the cache root usable again, the next launch installs and runs from it: %r" % launch.module())
        remove(name)


if __name__ == "__main__":
    ARGS = launcher_arguments()
    ELEVATED_STUB = os.path.join(os.path.dirname(os.path.abspath(ARGS.driver)), "kestav-launcher-elevated.exe")
    CACHE_ROOT = cache_root(ARGS.wine_run)
    scratch = tempfile.mkdtemp(prefix="kestav-cache-hardening-")
    try:
        unittest.main(argv=[sys.argv[0], "-v"])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
