#!/usr/bin/env python3
"""Links planted in the launcher's fresh directory while it extracts, from
outside the launcher: a Linux-side thread watches for the new temporary
directory (temporary mode) or the new .partial- sibling (cached mode) and,
at a chosen moment, puts Unix symbolic links in it: to an outside file
under an entry's name, to an outside directory under a subdirectory's name,
or in place of a subdirectory that the launcher has made (renamed away
first). Real executables packed by the real packer, run under Wine through
driver.exe (exit codes read on the Windows side).

Whatever the moment, nothing outside is written, created or deleted, and
the launch either fails with status 2 and the report of the directory or
file it refused, or, when the plant came too late to meet anything still to
be made, succeeds. Every moment, both modes, three tries each."""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
from driver_report import driver_exit_code  # noqa: E402
from windows_paths import cache_root, windows_path as windows  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--tool", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--driver", required=True)
parser.add_argument("--probe", required=True)
parser.add_argument("--stub", default=None, help="another launcher stub to pack onto (default: the packer's)")
ARGS = parser.parse_args()

CODE = 0x1234
TRIES = 3
failures = []
scratch = tempfile.mkdtemp(prefix="kestav-planted-")
CACHE_ROOT = cache_root(ARGS.wine_run)


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


# The application: the main program, a large early file and many small ones
# that keep the extraction busy, then, last in the stream (the packer sorts
# by name), the names the racer aims at: a file at the top (zz-victim.txt)
# and a directory with files of its own (zz-dir).
LATE_FILE = "zz-victim.txt"
LATE_DIRECTORY = "zz-dir"
BUSY = "aa-busy"


def make_app(folder, name):
    os.makedirs(folder)
    shutil.copy(ARGS.probe, os.path.join(folder, name + ".exe"))
    rng = random.Random(7)
    with open(os.path.join(folder, "ab-big.bin"), "wb") as f:
        f.write(rng.randbytes(6 << 20))
    for d in range(8):
        os.makedirs(os.path.join(folder, BUSY, "d%d" % d))
        for i in range(40):
            with open(os.path.join(folder, BUSY, "d%d" % d, "f%03d.txt" % i), "wb") as f:
                f.write(rng.randbytes(3000))
    with open(os.path.join(folder, LATE_FILE), "wb") as f:
        f.write(b"the entry's own bytes\n")
    os.makedirs(os.path.join(folder, LATE_DIRECTORY, "inner"))
    for i in range(60):
        with open(os.path.join(folder, LATE_DIRECTORY, "inner", "g%03d.bin" % i), "wb") as f:
            f.write(rng.randbytes(20000))


def pack(folder, name, cache):
    exe = os.path.join(scratch, name + ("-cached" if cache else "") + ".exe")
    command = [ARGS.tool, "pack", folder, "-o", exe, "--quiet", "--level", "1", "--main", name + ".exe"]
    if ARGS.stub:
        command += ["--stub", ARGS.stub]
    result = subprocess.run(command + (["--cache"] if cache else []), capture_output=True, text=True)
    check(result.returncode == 0, "pack %s: %s" % (os.path.basename(exe), result.stderr.strip()))
    return exe


def outside_tree(root):
    """The outside folder: a file, a directory with a file in it."""
    os.makedirs(os.path.join(root, "dir"))
    with open(os.path.join(root, "secret.txt"), "wb") as f:
        f.write(b"outside, never to be written\n")
    with open(os.path.join(root, "dir", "kept.txt"), "wb") as f:
        f.write(b"outside too\n")
    return root


def snapshot(root):
    """Every name below root (links as links) with its bytes, size and time."""
    seen = {}
    for directory, names, files in os.walk(root):
        for name in names:
            seen[os.path.relpath(os.path.join(directory, name), root) + "/"] = None
        for name in files:
            path = os.path.join(directory, name)
            status = os.lstat(path)
            seen[os.path.relpath(path, root)] = (open(path, "rb").read(), status.st_size, status.st_mtime_ns)
    return seen


# ---- the racer ---------------------------------------------------------------

def newest(parent, pattern, known):
    """A directory entry of `parent` that matches `pattern` and is not in `known`."""
    try:
        names = os.listdir(parent)
    except FileNotFoundError:
        return None
    for name in names:
        if re.search(pattern, name) and name not in known:
            return os.path.join(parent, name)
    return None


def plant_file_link(target, outside):
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(target, LATE_FILE))


def plant_directory_link(target, outside):
    os.symlink(os.path.join(outside, "dir"), os.path.join(target, LATE_DIRECTORY))


def plant_both(target, outside):
    for plant in (plant_file_link, plant_directory_link):
        try:
            plant(target, outside)
        except OSError:
            pass


def swap_made_directory(target, outside):
    """The launcher's own zz-dir\\inner renamed away inside it, a link to the
    outside directory in its place."""
    inner = os.path.join(target, LATE_DIRECTORY, "inner")
    os.rename(inner, inner + ".away")
    os.symlink(os.path.join(outside, "dir"), inner)


def swap_first_directory(target, outside):
    """The first busy directory renamed away, a link to outside in its place."""
    busy = os.path.join(target, BUSY)
    os.rename(busy, busy + ".away")
    os.symlink(os.path.join(outside, "dir"), busy)


def when_it_appears(target):
    return True


def when_the_first_file_is_there(target):
    return os.path.exists(os.path.join(target, "ab-big.bin"))


def when_busy_files_are_written(target):
    deep = os.path.join(target, BUSY, "d3")
    return os.path.isdir(deep) and len(os.listdir(deep)) > 5


def when_the_busy_directory_is_made(target):
    return os.path.isdir(os.path.join(target, BUSY, "d0"))


def when_the_late_directory_is_made(target):
    return os.path.isdir(os.path.join(target, LATE_DIRECTORY, "inner"))


# (what, when, plant, must the launch have met it at least once in its tries)
MOMENTS = [
    ("links at both late names as soon as the directory appears", when_it_appears, plant_both, True),
    ("links at both late names once the first file is there", when_the_first_file_is_there, plant_both, True),
    ("links at both late names while the busy files are written", when_busy_files_are_written, plant_both, False),
    ("a made directory swapped for a link as soon as it is there", when_the_busy_directory_is_made,
     swap_first_directory, False),
    ("a made late directory swapped for a link while its files are written", when_the_late_directory_is_made,
     swap_made_directory, False),
]


class Racer(threading.Thread):
    """Watches `parent` for a new directory matching `pattern`, waits for
    `when`, then runs `plant`; records what it did."""

    def __init__(self, parent, pattern, known, when, plant, outside):
        super().__init__(daemon=True)
        self.parent, self.pattern, self.known = parent, pattern, known
        self.when, self.plant, self.outside = when, plant, outside
        self.stop = threading.Event()
        self.planted = None
        self.error = None

    def run(self):
        target = None
        while not self.stop.is_set():
            if target is None:
                target = newest(self.parent, self.pattern, self.known)
            if target is not None:
                try:
                    if self.when(target):
                        self.plant(target, self.outside)
                        self.planted = target
                        return
                except OSError as error:  # the directory went, or a name was taken meanwhile
                    self.error = error
                    return
            time.sleep(0.0005)


def launch(exe, temp, log):
    out, err = log + ".out", log + ".err"
    command = [ARGS.wine_run, ARGS.driver, "--stdout", out, "--stderr", err, "--timeout-ms", "120000",
               "--set", "TMP=" + windows(temp), "--set", "TEMP=" + windows(temp),
               "--set", "PROBE_EXIT_CODE=%d" % CODE, exe, "app.exe"]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    code = driver_exit_code(result.stdout)
    messages = (open(out, "rb").read() + open(err, "rb").read()).decode("utf-8", "replace")
    return code, messages


def remove_tree(path):
    if os.path.islink(path) or os.path.isfile(path):
        os.remove(path)
    elif os.path.isdir(path):
        shutil.rmtree(path, ignore_errors=True)


REFUSAL = re.compile(r"^Error, failed to (create target directory|open) '([^']+)'( for writing)?\.\r?\n$")


def run_case(mode, exe, name, what, when, plant, must_meet):
    met = 0
    for attempt in range(TRIES):
        work = tempfile.mkdtemp(prefix="try-", dir=scratch)
        outside = outside_tree(os.path.join(work, "outside"))
        before = snapshot(outside)
        temp = os.path.join(work, "temp")
        os.makedirs(temp)
        if mode == "temporary":
            parent, pattern = temp, r"^onefile_"
        else:
            parent, pattern = CACHE_ROOT, r"^" + re.escape(name) + r"-[0-9a-f]{16}\.partial-"
            os.makedirs(CACHE_ROOT, exist_ok=True)
            for entry in os.listdir(CACHE_ROOT):
                if entry.lower().startswith(name.lower() + "-"):
                    remove_tree(os.path.join(CACHE_ROOT, entry))
        known = set(os.listdir(parent))
        racer = Racer(parent, pattern, known, when, plant, outside)
        racer.start()
        code, messages = launch(exe, temp, os.path.join(work, "launch"))
        racer.stop.set()
        racer.join()
        label = "%s mode, %s, try %d" % (mode, what, attempt + 1)
        check(snapshot(outside) == before, label + ": nothing outside written, created or deleted")
        refused = REFUSAL.match(messages)
        if code == 2:
            met += 1
            inside = racer.planted is not None and refused is not None and \
                os.path.basename(racer.planted) in refused.group(2)
            check(inside, label + ": status 2 with the refusal of a directory or file in it (%r)" % messages)
        else:
            check(code == CODE and messages == "",
                  label + ": the launch ran its program when the plant came too late (status %d, %r, planted %r)"
                  % (code, messages, racer.planted))
        if mode == "cached":
            for entry in os.listdir(CACHE_ROOT):
                if entry.lower().startswith(name.lower() + "-"):
                    remove_tree(os.path.join(CACHE_ROOT, entry))
        shutil.rmtree(work, ignore_errors=True)
    if must_meet:
        check(met > 0, "%s mode, %s: the plant met the extraction in at least one of %d tries" % (mode, what, TRIES))


def main():
    name = "planted%d" % os.getpid()
    folder = os.path.join(scratch, "app")
    make_app(folder, name)
    executables = {"temporary": pack(folder, name, False), "cached": pack(folder, name, True)}
    for mode in ("temporary", "cached"):
        for what, when, plant, must_meet in MOMENTS:
            run_case(mode, executables[mode], name, what, when, plant, must_meet)
    shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
