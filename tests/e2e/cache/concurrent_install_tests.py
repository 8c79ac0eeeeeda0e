#!/usr/bin/env python3
"""Cached launches that start while another launch of the same version is
installing it, end to end: executables packed by the real packer with
--cache, run under Wine through driver.exe (exit codes read on the Windows
side). A watcher thread on the Linux side lists the cache root every few
milliseconds and records every ".partial-" sibling of the application that
appears: each one is an install, a whole extraction of the payload."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
from cache_dirs import cache_siblings, cached_digest, remove_cache_dirs  # noqa: E402
import payload_format  # noqa: E402
from driver_report import driver_exit_code, ended_by_itself, read_driver_result  # noqa: E402
from e2e_common import launcher_arguments  # noqa: E402
from windows_paths import cache_root, windows_path as windows  # noqa: E402

RECORD = payload_format.COMPLETION_RECORD_NAME
ARGS = None  # the packer, the build's wine-run, the driver and the probe child
CACHE_ROOT = None  # the cached mode's folder in the Wine prefix
scratch = None  # this run's folder for applications, executables and logs


class PartialWatcher(threading.Thread):
    """Lists the cache root until stopped; `seen` holds every ".partial-"
    sibling of NAME that was there at some listing."""

    def __init__(self, name):
        super().__init__(daemon=True)
        self.name, self.seen, self.running = name, set(), True

    def run(self):
        while self.running:
            for entry in cache_siblings(CACHE_ROOT, self.name):
                if ".partial-" in entry:
                    self.seen.add(entry)
            time.sleep(0.002)

    def stop(self):
        self.running = False
        self.join()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def partial_files(entry):
    """How many files the sibling `entry` holds now (0 once it is gone)."""
    return sum(len(names) for _, _, names in os.walk(os.path.join(CACHE_ROOT, entry)))


def make_app(name, count, size):
    """probe.exe as NAME.exe and `count` files of `size` random bytes."""
    folder = tempfile.mkdtemp(prefix="app-", dir=scratch)
    shutil.copy(ARGS.probe, os.path.join(folder, name + ".exe"))
    for i in range(count):
        path = os.path.join(folder, "lib", "d%02d" % (i % 40), "f%04d.bin" % i)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(os.urandom(size))
    return folder


def pack(folder, name):
    exe = os.path.join(scratch, name + ".exe")
    result = subprocess.run([ARGS.tool, "pack", folder, "-o", exe, "--cache", "--quiet", "--level", "1",
                             "--main", name + ".exe"], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("pack --cache: " + result.stderr)
    return exe


def copies(exe, count, label):
    """`count` copies of `exe` (the same payload, so the same cache directory)."""
    made = []
    for i in range(count):
        copy = exe[:-4] + "-%s%d.exe" % (label, i)
        shutil.copy(exe, copy)
        made.append(copy)
    return made


def start(exe, code, command_line="app.exe"):
    """Starts `exe` through the driver with the probe reporting to EXE.report;
    the launcher's command line is `command_line`."""
    report = exe + ".report"
    if os.path.exists(report):
        os.remove(report)
    command = [ARGS.wine_run, ARGS.driver, "--no-std-handles", "--timeout-ms", "180000",
               "--set", "PROBE_EXIT_CODE=%d" % code, "--set", "PROBE_REPORT=" + windows(report), exe, command_line]
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def module_of(exe):
    """The path that the probe started by `exe` ran from, as it reported it."""
    report = exe + ".report"
    if not os.path.exists(report):
        return ""
    with open(report, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    return next((line.split("=", 1)[-1].strip() for line in lines if line.startswith("module")), "")


def linux_pids_of(command_line):
    """The Linux processes whose first argument is `command_line`: under
    Wine, the launcher started with it (the driver names it only in a later
    argument)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            argv = read_bytes("/proc/%s/cmdline" % entry).split(b"\0")
        except OSError:
            continue
        if argv[0].decode("utf-8", "replace") == command_line:
            pids.append(int(entry))
    return pids


class ConcurrentInstall(unittest.TestCase):
    def setUp(self):
        self.name = "cacheOnce%d%s" % (os.getpid(), self._testMethodName[-6:])
        # Random files compress to their own size: the install writes about
        # 48 MB, long enough under Wine that the other launches start while
        # it runs.
        self.folder = make_app(self.name, 1500, 32 << 10)
        self.exe = pack(self.folder, self.name)
        self.cache_name = self.name + "-" + cached_digest(ARGS.tool, self.exe)
        self.cache = os.path.join(CACHE_ROOT, self.cache_name)

    def tearDown(self):
        remove_cache_dirs(CACHE_ROOT, self.name)

    def complete(self):
        """Whether the cache directory holds the application byte for byte."""
        for directory, _, names in os.walk(self.folder):
            for file in names:
                source = os.path.join(directory, file)
                copy = os.path.join(self.cache, os.path.relpath(source, self.folder))
                if not os.path.isfile(copy) or read_bytes(copy) != read_bytes(source):
                    return False
        return os.path.isfile(os.path.join(self.cache, RECORD))

    def ran_from_cache(self, exe):
        module = module_of(exe).lower()
        return module.endswith("\\" + self.cache_name.lower() + "\\" + self.name.lower() + ".exe")

    def settle_siblings(self):
        """Launches again, a few times at most, until the sweep has removed
        what dead launches left: the cache directory alone, then."""
        for _ in range(5):
            if cache_siblings(CACHE_ROOT, self.name) == [self.cache_name]:
                break
            time.sleep(1)
            process = start(self.exe, 5)
            process.communicate()
        return cache_siblings(CACHE_ROOT, self.name)

    def test_ten_first_launches_install_once(self):
        launchers = copies(self.exe, 10, "ten")
        watcher = PartialWatcher(self.name)
        watcher.start()
        processes = [start(exe, 100 + i) for i, exe in enumerate(launchers)]
        codes = [driver_exit_code(p.communicate()[0]) for p in processes]
        watcher.stop()
        self.assertEqual(codes, [100 + i for i in range(10)],
                         "ten launches at once on an empty cache end with their children's codes")
        self.assertEqual(len(watcher.seen), 1, "one install among them: %r" % sorted(watcher.seen))
        self.assertTrue(self.complete(), "the cache directory is complete")
        self.assertEqual([exe for exe in launchers if not self.ran_from_cache(exe)], [],
                         "every child ran from the cache directory")
        self.assertEqual(cache_siblings(CACHE_ROOT, self.name), [self.cache_name], "nothing beside it")

    def test_installer_killed_while_others_wait(self):
        """The installing launch killed (SIGKILL from the Linux side, so that
        nothing of it runs) as soon as its sibling appears, a third of the way
        and nine tenths of the way through its files, and once all of them
        are there (before or after its completion record): the waiting launches go on, one of them installs,
        each exits with its child's code from the complete directory, and the
        sweep removes what the dead launch left."""
        for moment in (0.0, 0.33, 0.9, 1.0):
            remove_cache_dirs(CACHE_ROOT, self.name)
            victim = copies(self.exe, 1, "victim%d-" % int(moment * 100))[0]
            waiters = copies(self.exe, 4, "waiter%d-" % int(moment * 100))
            watcher = PartialWatcher(self.name)
            watcher.start()
            installer = start(victim, 1, self.name + "-victim")
            own = self.await_partial(watcher)
            processes = [start(exe, 100 + i) for i, exe in enumerate(waiters)]
            killed = self.kill_when(self.name + "-victim", own, moment)
            installer.communicate()
            codes = [driver_exit_code(p.communicate()[0]) for p in processes]
            watcher.stop()
            self.assertTrue(killed, "the installing launch was killed at %.2f" % moment)
            self.assertEqual(codes, [100 + i for i in range(4)],
                             "killed at %.2f: the waiting launches end with their children's codes" % moment)
            self.assertTrue(self.complete(), "killed at %.2f: the cache directory is complete" % moment)
            self.assertEqual([exe for exe in waiters if not self.ran_from_cache(exe)], [],
                             "killed at %.2f: every waiting launch ran its child from the cache directory" % moment)
            self.assertLessEqual(len(watcher.seen), 2,
                                 "killed at %.2f: one install beside the dead one's: %r" % (moment, sorted(watcher.seen)))
            self.assertEqual(self.settle_siblings(), [self.cache_name],
                             "killed at %.2f: nothing piles up beside the cache directory" % moment)

    def stopped_installer(self, watcher, label):
        """Starts a launch and stops it (SIGSTOP) once its install has begun:
        alive, holding its turn, and making no progress. Returns its driver's
        process, its launcher's Linux processes and its sibling."""
        installer = start(copies(self.exe, 1, label)[0], 1, self.name + "-" + label)
        own = self.await_partial(watcher)
        pids = linux_pids_of(self.name + "-" + label)
        self.assertTrue(pids, "the installing launch's process is found")
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        return installer, pids, own

    def test_stuck_installer_taken_over(self):
        """An installer that is alive but stands still (stopped) is waited
        for only while it moves: the waiting launch then installs itself and
        runs its child from the complete directory."""
        watcher = PartialWatcher(self.name)
        watcher.start()
        installer, pids, own = self.stopped_installer(watcher, "stuck")
        try:
            waiter = copies(self.exe, 1, "patient")[0]
            code = driver_exit_code(start(waiter, 7).communicate()[0])
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGKILL)
            installer.communicate()
        watcher.stop()
        self.assertEqual(code, 7, "the launch waiting for a stuck installer ends with its child's code")
        self.assertTrue(self.complete() and self.ran_from_cache(waiter), "from the complete directory it installed")
        self.assertEqual(len(watcher.seen), 2, "its install beside the stuck one: %r" % sorted(watcher.seen))
        self.assertEqual(self.settle_siblings(), [self.cache_name], "and nothing piles up")

    def test_console_event_while_waiting(self):
        """A console event reaches a launch while it waits for another's
        install: the launch ends, has started no child and left nothing."""
        watcher = PartialWatcher(self.name)
        watcher.start()
        installer, pids, own = self.stopped_installer(watcher, "held")
        waiter = copies(self.exe, 1, "interrupted")[0]
        result_file = waiter + ".result"
        starts = waiter + ".starts"
        try:
            inner = " ".join("'%s'" % w for w in [
                ARGS.wine_run, ARGS.driver, "--result", result_file, "--ctrl-event", "0", "--ctrl-delay-ms", "1500",
                "--timeout-ms", "8000", "--set", "PROBE_STARTS=" + windows(starts), waiter, "app.exe"])
            # Wine gives a console to a program in a pseudo-terminal, so that
            # the driver's event reaches the launcher.
            subprocess.run(["script", "-qec", inner + " >/dev/null 2>&1", "/dev/null"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seen = set(watcher.seen)
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGKILL)
            installer.communicate()
        watcher.stop()
        text = read_driver_result(result_file)
        self.assertTrue(ended_by_itself(text), "a console event while waiting ends the launch: %r" % text)
        self.assertFalse(os.path.exists(starts), "and it started no child")
        self.assertEqual(seen, {own}, "nor made a sibling: %r" % sorted(seen))

    def await_partial(self, watcher):
        deadline = time.monotonic() + 60
        while not watcher.seen and time.monotonic() < deadline:
            time.sleep(0.002)
        self.assertTrue(watcher.seen, "the first launch began an install")
        return next(iter(watcher.seen))

    def kill_when(self, victim, partial, moment):
        """Kills the launcher started with the command line `victim` once its sibling `partial` holds
        `moment` of the files, or once the cache directory is there."""
        wanted = sum(len(names) for _, _, names in os.walk(self.folder)) * moment
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            reached = partial_files(partial) >= wanted or os.path.exists(self.cache)
            if reached:
                pids = linux_pids_of(victim)
                for pid in pids:
                    os.kill(pid, signal.SIGKILL)
                return bool(pids)
            time.sleep(0.005)
        return False


if __name__ == "__main__":
    ARGS = launcher_arguments()
    CACHE_ROOT = cache_root(ARGS.wine_run)
    scratch = tempfile.mkdtemp(prefix="kestav-once-e2e-")
    try:
        unittest.main(argv=[sys.argv[0], "-v"])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
