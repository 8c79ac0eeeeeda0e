#!/usr/bin/env python3
"""Cache directories of copies that are gone, end to end: executables packed
by the real packer with --cache, run under Wine through driver.exe. A
cached launch's sweep removes the directory whose recorded executable no
longer exists, leaves one whose executable lies on a drive that is not
there now, and leaves one that a launch runs from; the record names the
executable by its final path, so that a copy reached through a second
drive letter is the same application."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
import payload_format  # noqa: E402
from cache_dirs import cached_digest  # noqa: E402
from driver_report import driver_fields  # noqa: E402
from e2e_common import launcher_arguments  # noqa: E402
from windows_paths import cache_root, windows_path, wine_prefix  # noqa: E402

ARGS = launcher_arguments()
CACHE_ROOT = cache_root(ARGS.wine_run)
DOSDEVICES = os.path.join(wine_prefix(ARGS.wine_run), "dosdevices")
failures = []
scratch = tempfile.mkdtemp(prefix="kestav-gone-")


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def version(name, number):
    """probe.exe as NAME.exe with a data file of version `number`, packed
    with --cache: the executable (in scratch) and its cache directory."""
    folder = tempfile.mkdtemp(prefix="app-", dir=scratch)
    shutil.copy(ARGS.probe, os.path.join(folder, name + ".exe"))
    open(os.path.join(folder, "version.txt"), "w").write("version %d" % number)
    exe = os.path.join(scratch, "%s-v%d.exe" % (name, number))
    result = subprocess.run([ARGS.tool, "pack", folder, "-o", exe, "--cache", "--quiet", "--level", "3"],
                            capture_output=True, text=True)
    check(result.returncode == 0, "pack " + exe + ": " + result.stderr.strip())
    return exe, os.path.join(CACHE_ROOT, name + "-" + cached_digest(ARGS.tool, exe))


def launch(program, sleep_ms=0, background=False, report=None):
    """Runs `program` (a Unix path, or a Windows one such as Q:\\...)
    through the driver; its exit code read on the Windows side."""
    log = os.path.join(scratch, "log-%d" % time.monotonic_ns())
    command = [ARGS.wine_run, ARGS.driver, "--stdout", log + ".out", "--stderr", log + ".err",
               "--set", "PROBE_SLEEP_MS=%d" % sleep_ms]
    if report:
        command += ["--set", "PROBE_REPORT=" + windows_path(report)]
    process = subprocess.Popen(command + [program, "app.exe"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    if background:
        return process
    return finish(process)


def finish(process):
    stdout, _ = process.communicate()
    return int(driver_fields(stdout).get("exit-code", "-1"))


def place(exe, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    shutil.copy(exe, path)


def recorded_executable(cache):
    record = os.path.join(cache, payload_format.COMPLETION_RECORD_NAME)
    if not os.path.exists(record):
        return None
    return payload_format.completion_texts(open(record, "rb").read())[1]


def free_drive_letter():
    for letter in "qrstuvwxy":
        if not os.path.lexists(os.path.join(DOSDEVICES, letter + ":")):
            return letter
    return None


def remove_caches(name):
    if os.path.isdir(CACHE_ROOT):
        for entry in os.listdir(CACHE_ROOT):
            if entry.lower().startswith(name.lower() + "-"):
                shutil.rmtree(os.path.join(CACHE_ROOT, entry), ignore_errors=True)


def case_deleted_copy_removed():
    """Two versions installed from two paths; the first deleted: the next
    launch of the second removes the first one's directory."""
    name = "goneCopy%d" % os.getpid()
    (v1, cache1), (v2, cache2) = version(name, 1), version(name, 2)
    first, second = os.path.join(scratch, "Downloads", name + ".exe"), os.path.join(scratch, "Apps", name + ".exe")
    place(v1, first)
    place(v2, second)
    check(launch(first) == 0 and launch(second) == 0 and os.path.isdir(cache1) and os.path.isdir(cache2),
          "two copies at two paths installed")
    check(launch(second) == 0 and os.path.isdir(cache1), "while the first copy exists, its directory stays")
    os.remove(first)
    check(launch(second) == 0 and not os.path.exists(cache1) and os.path.isdir(cache2),
          "the first copy deleted: the second's next launch removes its directory: %r"
          % sorted(os.listdir(CACHE_ROOT)))
    os.rmdir(os.path.dirname(first))
    remove_caches(name)


def case_absent_drive_left():
    """A copy installed from drive Q: (a drive letter of the prefix mapped
    to a scratch folder), the drive then taken away with the copy still on
    it: the other copy's launch leaves its directory. The record names the
    copy by its final path, the drive resolved where the system tells it."""
    letter = free_drive_letter()
    if not check(letter is not None, "a free drive letter in the prefix"):
        return
    name = "goneDrive%d" % os.getpid()
    (v1, cache1), (v2, cache2) = version(name, 1), version(name, 2)
    drive_folder = os.path.join(scratch, "drive")
    place(v1, os.path.join(drive_folder, name + ".exe"))
    other = os.path.join(scratch, "Other", name + ".exe")
    place(v2, other)
    link = os.path.join(DOSDEVICES, letter + ":")
    os.symlink(drive_folder, link)
    try:
        on_drive = "%s:\\%s.exe" % (letter.upper(), name)
        check(launch(on_drive) == 0 and os.path.isdir(cache1), "a copy installed from drive " + letter.upper() + ":")
        recorded = recorded_executable(cache1) or ""
        print("     recorded: %r" % recorded, flush=True)
    finally:
        os.remove(link)
    check(launch(other) == 0 and os.path.isdir(cache1) and os.path.isdir(cache2),
          "the drive absent: the other copy's launch leaves the directory: %r" % sorted(os.listdir(CACHE_ROOT)))
    if recorded.lower().startswith(letter + ":"):
        # The system kept the drive's own letter: deleting the copy while
        # the drive is there makes it gone.
        os.symlink(drive_folder, link)
        try:
            os.remove(os.path.join(drive_folder, name + ".exe"))
            check(launch(other) == 0 and not os.path.exists(cache1),
                  "the drive back, the copy deleted: its directory goes")
        finally:
            os.remove(link)
    remove_caches(name)


def case_in_use_left():
    """The deleted copy's directory is left while a launch runs from it,
    and removed by the first launch after that one ends."""
    name = "goneBusy%d" % os.getpid()
    (v1, cache1), (v2, cache2) = version(name, 1), version(name, 2)
    first, second = os.path.join(scratch, "Busy1", name + ".exe"), os.path.join(scratch, "Busy2", name + ".exe")
    place(v1, first)
    place(v2, second)
    check(launch(first) == 0 and launch(second) == 0, "two copies installed")
    report = os.path.join(scratch, name + "-running.txt")
    running = launch(first, sleep_ms=15000, background=True, report=report)
    for _ in range(300):
        if os.path.exists(report) and "pid=" in open(report, errors="replace").read():
            break
        time.sleep(0.05)
    os.remove(first)
    check(launch(second) == 0 and os.path.isdir(cache1) and
          os.path.isfile(os.path.join(cache1, payload_format.COMPLETION_RECORD_NAME)),
          "a launch runs from the deleted copy's directory: it is left whole")
    check(finish(running) == 0, "that launch ends normally")
    check(launch(second) == 0 and not os.path.exists(cache1), "the next launch after it removes the directory")
    remove_caches(name)


def case_two_spellings_one_application():
    """The same copy reached through a drive letter mapped to its folder and
    through the folder's own path: one application, recorded by one final
    path (under Wine the system names a folder by the drive that maps it
    deepest), so that an update at the folder's own path removes the version
    installed through the letter."""
    letter = free_drive_letter()
    if not check(letter is not None, "a free drive letter in the prefix"):
        return
    name = "goneSpelling%d" % os.getpid()
    (v1, cache1), (v2, cache2) = version(name, 1), version(name, 2)
    folder = os.path.join(scratch, "Spelling")
    installed = os.path.join(folder, name + ".exe")
    place(v1, installed)
    link = os.path.join(DOSDEVICES, letter + ":")
    os.symlink(folder, link)
    try:
        check(launch("%s:\\%s.exe" % (letter.upper(), name)) == 0 and os.path.isdir(cache1),
              "installed through drive " + letter.upper() + ":")
        through_letter = recorded_executable(cache1) or ""
        place(v2, installed)
        check(launch(installed) == 0 and os.path.isdir(cache2) and not os.path.exists(cache1),
              "an update at the folder's own path removes the version installed through the letter")
        through_folder = recorded_executable(cache2) or ""
        check(through_letter != "" and through_letter.lower() == through_folder.lower(),
              "both spellings are recorded as one final path: %r, %r" % (through_letter, through_folder))
    finally:
        os.remove(link)
    remove_caches(name)


CASES = [case_deleted_copy_removed, case_absent_drive_left, case_in_use_left, case_two_spellings_one_application]
for case in CASES:
    print("--", case.__name__, flush=True)
    case()
shutil.rmtree(scratch, ignore_errors=True)
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
