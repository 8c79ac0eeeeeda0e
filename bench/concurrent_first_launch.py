#!/usr/bin/env python3
"""Concurrent first launches of a cached executable, under Wine: N launches
started at once on an empty cache, a payload of random files (1,500 of
32 KiB by default, about 48 MB). Per round: the time until all N drivers have
ended and the number of installs, counted as the ".partial-" siblings that a
watcher thread, listing the cache root every 2 ms, saw appear. With
--before-stub STUB the same payload packed over STUB (an older build's stub)
takes turns with the current one.

usage: bench/concurrent_first_launch.py [--build DIR] [--launches N] [--rounds N] [--files N] [--before-stub STUB]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
from cache_dirs import cache_siblings, remove_cache_dirs  # noqa: E402
from driver_report import driver_exit_code  # noqa: E402
from windows_paths import cache_root  # noqa: E402


def watch(root, name, seen, running):
    while running[0]:
        seen.update(n for n in cache_siblings(root, name) if ".partial-" in n)
        time.sleep(0.002)


def pack(build, folder, name, out, stub):
    command = [os.path.join(build, "bin", "kestav-onefile"), "pack", folder, "-o", out, "--cache", "--quiet",
               "--level", "1", "--main", name + ".exe"] + (["--stub", stub] if stub else [])
    subprocess.run(command, check=True)


def round_of(build, root, name, launchers):
    remove_cache_dirs(root, name)
    seen, running = set(), [True]
    watcher = threading.Thread(target=watch, args=(root, name, seen, running), daemon=True)
    watcher.start()
    driver = os.path.join(build, "windows", "bin", "driver.exe")
    began = time.monotonic()
    processes = [subprocess.Popen([os.path.join(build, "wine-run"), driver, "--no-std-handles", "--set",
                                   "PROBE_EXIT_CODE=%d" % (100 + i), exe, "app.exe"], stdout=subprocess.PIPE, text=True)
                 for i, exe in enumerate(launchers)]
    codes = [driver_exit_code(p.communicate()[0]) for p in processes]
    took = time.monotonic() - began
    running[0] = False
    watcher.join()
    return took, len(seen), codes == [100 + i for i in range(len(launchers))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    parser.add_argument("--launches", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--files", type=int, default=1500)
    parser.add_argument("--before-stub")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    root = cache_root(os.path.join(build, "wine-run"))
    work = tempfile.mkdtemp(prefix="kestav-concurrent-bench-")
    name = "benchOnce%d" % os.getpid()
    try:
        folder = os.path.join(work, "app")
        os.makedirs(folder)
        shutil.copy(os.path.join(build, "windows", "bin", "probe.exe"), os.path.join(folder, name + ".exe"))
        for i in range(args.files):
            path = os.path.join(folder, "lib", "d%02d" % (i % 40), "f%04d.bin" % i)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(os.urandom(32 << 10))
        kinds = [("current", None)] + ([("before", args.before_stub)] if args.before_stub else [])
        launchers = {}
        for kind, stub in kinds:
            exe = os.path.join(work, "%s-%s.exe" % (name, kind))
            pack(build, folder, name, exe, stub)
            launchers[kind] = []
            for i in range(args.launches):
                copy = exe[:-4] + "-%d.exe" % i
                shutil.copy(exe, copy)
                launchers[kind].append(copy)
        print("load %s" % " ".join("%.2f" % x for x in os.getloadavg()))
        for turn in range(args.rounds):
            for kind, _ in kinds:
                took, installs, ok = round_of(build, root, name, launchers[kind])
                print("round %d %-7s %d launches: %.2f s, installs %d, every child's code %s"
                      % (turn, kind, args.launches, took, installs, "yes" if ok else "NO"))
    finally:
        remove_cache_dirs(root, name)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
