#!/usr/bin/env python3
"""Deleting through handles: a process of the same user that swaps links in
while the launcher deletes a tree makes it delete nothing outside that tree.

A racer on the Linux side renames symbolic links to 300 outside files over
the files of the directory being deleted, and puts links to an outside
folder in the place of its subdirectories, for as long as the launch runs:
during the temporary mode's clean-up of 2,000 files, during the cached
mode's sweep of an old version (2,000 files) and during the repair of a
damaged cache directory. Each moment is tried twice. After each run the
outside files are byte for byte as before, none is missing and none was
added, and the program ran with its exit code."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
from driver_report import driver_exit_code, read_driver_result  # noqa: E402
from cache_dirs import cached_digest  # noqa: E402
from e2e_common import launcher_arguments, tree_files  # noqa: E402
from windows_paths import cache_root, windows_path  # noqa: E402

ARGS = launcher_arguments()

CODE = 0x5EED1E55
FILES = 2000
TRIES = 2
CACHE_ROOT = cache_root(ARGS.wine_run)
failures = []
scratch = tempfile.mkdtemp(prefix="kestav-race-")
TEMP = os.path.join(scratch, "temp")
OUTSIDE = os.path.join(scratch, "outside")


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def make_outside():
    shutil.rmtree(OUTSIDE, ignore_errors=True)
    os.makedirs(os.path.join(OUTSIDE, "folder"))
    for i in range(300):
        with open(os.path.join(OUTSIDE, "f%04d" % i), "wb") as f:
            f.write(b"outside file %d\n" % i)
    with open(os.path.join(OUTSIDE, "folder", "f0000"), "wb") as f:
        f.write(b"a file in the outside folder\n")
    return tree_files(OUTSIDE)


def make_app(name, extra=b""):
    folder = tempfile.mkdtemp(prefix="app-", dir=scratch)
    shutil.copy(ARGS.probe, os.path.join(folder, name + ".exe"))
    for i in range(FILES):
        directory = os.path.join(folder, "data", "d%02d" % (i % 20))
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "f%04d" % (i // 20)), "wb") as f:
            f.write(b"entry %d\n" % i + extra)
    return folder


def pack(folder, name, exe, *options):
    result = subprocess.run([ARGS.tool, "pack", folder, "-o", exe, "--quiet", "--fast", "--main", name + ".exe"]
                            + list(options), capture_output=True, text=True)
    check(result.returncode == 0, "pack %s: %s" % (os.path.basename(exe), result.stderr.strip()))
    return exe


class Racer:
    """Swaps links into every directory that `directories()` names, until
    stopped: a link to an outside file renamed over each file in turn, and
    now and then a link to the outside folder in a subdirectory's place."""

    def __init__(self, directories, ready=lambda: True):
        self.directories = directories
        self.ready = ready
        self.stopping = threading.Event()
        self.swaps = 0
        self.thread = threading.Thread(target=self.run)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.stopping.set()
        self.thread.join()

    def run(self):
        serial = 0
        while not self.stopping.is_set() and not self.ready():
            self.stopping.wait(0.005)
        while not self.stopping.is_set():
            for top in self.directories():
                for directory, subdirectories, names in os.walk(os.path.join(top, "data")):
                    for name in names:
                        serial += 1
                        self.swap(os.path.join(directory, name), os.path.join(OUTSIDE, "f%04d" % (serial % 300)))
                    if subdirectories and serial % 7 == 0:
                        victim = os.path.join(directory, subdirectories[0])
                        try:
                            os.rename(victim, victim + ".moved%d" % serial)
                        except OSError:
                            continue
                        self.swap(victim, os.path.join(OUTSIDE, "folder"), renamed=False)
                    if self.stopping.is_set():
                        return

    def swap(self, path, destination, renamed=True):
        link = path + ".swap"
        try:
            os.symlink(destination, link)
            os.replace(link, path) if renamed else os.rename(link, path)
            self.swaps += 1
        except OSError:
            try:
                os.unlink(link)
            except OSError:
                pass


REPORT = os.path.join(scratch, "report.txt")


def child_runs():
    """Whether the program has started: its extraction is over."""
    return os.path.exists(REPORT)


def forget_report():
    if os.path.exists(REPORT):
        os.remove(REPORT)


def launch(exe, sleep_ms=0):
    result_file = os.path.join(scratch, "result.txt")
    if os.path.exists(result_file):
        os.remove(result_file)
    subprocess.run([ARGS.wine_run, ARGS.driver, "--result", result_file, "--set", "PROBE_REPORT=" + windows_path(REPORT),
                    "--set", "TMP=" + windows_path(TEMP),
                    "--set", "TEMP=" + windows_path(TEMP), "--set", "PROBE_EXIT_CODE=%d" % CODE,
                    "--set", "PROBE_SLEEP_MS=%d" % sleep_ms, exe, "app.exe"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return driver_exit_code(read_driver_result(result_file))


def remove_quietly(path):
    """Deletes what a run left at `path` from the Linux side, never through
    a link."""
    if os.path.islink(path) or os.path.isfile(path):
        os.unlink(path)
    elif os.path.isdir(path):
        shutil.rmtree(path, ignore_errors=True)


def check_outside(before, what):
    check(tree_files(OUTSIDE) == before, what + ": every outside file is there, byte for byte, and none was added")


def onefile_directories():
    return [os.path.join(TEMP, n) for n in os.listdir(TEMP) if n.startswith("onefile_")] if os.path.isdir(TEMP) else []


def case_temporary_clean_up():
    exe = pack(make_app("race"), "race", os.path.join(scratch, "race.exe"))
    for attempt in range(TRIES):
        before = make_outside()
        shutil.rmtree(TEMP, ignore_errors=True)
        os.makedirs(TEMP)
        # Links swapped in once the program runs, so that the clean-up meets
        # them (what extraction does with links planted meanwhile is another
        # test's).
        forget_report()
        with Racer(onefile_directories, child_runs) as racer:
            status = launch(exe, sleep_ms=300)
        what = "temporary clean-up, try %d (%d swaps)" % (attempt + 1, racer.swaps)
        check(racer.swaps > 0, what + ": links were swapped in")
        check(status == CODE, what + ": the program ran with its exit code (%#x)" % status)
        check_outside(before, what)
        for left in os.listdir(TEMP):
            remove_quietly(os.path.join(TEMP, left))


def cache_directories(name):
    def directories():
        if not os.path.isdir(CACHE_ROOT):
            return []
        return [os.path.join(CACHE_ROOT, n) for n in os.listdir(CACHE_ROOT)
                if n.startswith(name + "-") and (".old-" in n or n == name + "-" + directories.old)]
    return directories


def digest_of(exe):
    return cached_digest(ARGS.tool, exe)


def remove_cache(name):
    if os.path.isdir(CACHE_ROOT):
        for entry in os.listdir(CACHE_ROOT):
            if entry.startswith(name + "-"):
                remove_quietly(os.path.join(CACHE_ROOT, entry))


def case_sweep_and_repair():
    for attempt in range(TRIES):
        name = "racecache%d%d" % (os.getpid(), attempt)
        exe = os.path.join(scratch, name + ".exe")
        pack(make_app(name), name, exe, "--cache")
        check(launch(exe) == CODE, "cached install %d" % attempt)
        old = digest_of(exe)

        # The sweep: a new version at the same path retires the old one (moved
        # aside, then deleted) while links are swapped into it.
        pack(make_app(name, extra=b"v2"), name, exe, "--cache")
        before = make_outside()
        directories = cache_directories(name)
        directories.old = old
        with Racer(directories) as racer:
            status = launch(exe, sleep_ms=1500)
        what = "sweep of an old version, try %d (%d swaps)" % (attempt + 1, racer.swaps)
        check(racer.swaps > 0, what + ": links were swapped in")
        check(status == CODE, what + ": the program ran with its exit code (%#x)" % status)
        check_outside(before, what)

        # A repair: the installed directory is damaged, moved aside and
        # deleted while links are swapped into it.
        installed = digest_of(exe)
        os.remove(os.path.join(CACHE_ROOT, name + "-" + installed, "data", "d00", "f0000"))
        before = make_outside()
        directories.old = installed
        with Racer(directories) as racer:
            status = launch(exe, sleep_ms=1500)
        what = "repair, try %d (%d swaps)" % (attempt + 1, racer.swaps)
        check(racer.swaps > 0, what + ": links were swapped in")
        check(status == CODE, what + ": the program ran with its exit code (%#x)" % status)
        check_outside(before, what)
        remove_cache(name)


CASES = [case_temporary_clean_up, case_sweep_and_repair]
for case in CASES:
    print("--", case.__name__, flush=True)
    case()
shutil.rmtree(scratch, ignore_errors=True)
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
