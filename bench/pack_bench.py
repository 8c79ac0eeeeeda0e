#!/usr/bin/env python3
"""Packing against tar | zstd: wall time, CPU time (user + system of the
command and its children), peak memory and output size of

  kestav-onefile pack CORPUS -o OUT.exe --main app.exe [--threads N]
  tar -C CORPUS/.. -c NAME | zstd -q -19 --long=27 -T0

on the bench corpora (bench/make_corpus.py), the two taking turns, medians
over the runs, with the machine's load average before each run (the machine
is shared: a busy machine slows the packer's 15 workers more than the two
that zstd -T0 keeps busy on this corpus).

usage: pack_bench.py --packer PATH --stub STUB --corpus DIR [--runs N]
                     [--threads 1,6] [NAME ...]     (default names: small large)
"""
import argparse
import os
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def measured(command, shell=False):
    """(wall seconds, CPU seconds, peak resident KiB, payload bytes or None) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    wrapped = ["/usr/bin/time", "-f", "%M", "-o", TIME_FILE] + (["sh", "-c", command] if shell else command)
    completed = subprocess.run(wrapped, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(TIME_FILE) as f:
        peak = int(f.read().split()[-1])
    # pack's summary line: "OUT: N files, B bytes packed into a P-byte payload in T s"
    found = re.search(r"into a (\d+)-byte payload", completed.stderr)
    return wall, cpu, peak, int(found.group(1)) if found else None


def load():
    return os.getloadavg()[0]


def main():
    global TIME_FILE
    parser = argparse.ArgumentParser()
    parser.add_argument("--packer", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--corpus", required=True, help="the folder that make_corpus.py filled")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--threads", default="", help="also pack with these --threads values")
    parser.add_argument("names", nargs="*", default=["small", "large"])
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kestav-pack-bench-")
    TIME_FILE = os.path.join(work, "time.txt")
    print(f"machine: {os.cpu_count()} processors; zstd {subprocess.run(['zstd', '-V'], capture_output=True, text=True).stdout.strip()}")
    for name in args.names:
        root = os.path.join(args.corpus, name)
        out = os.path.join(work, name + ".exe")
        archive = os.path.join(work, name + ".tar.zst")
        variants = [("kestav-onefile pack", [args.packer, "pack", root, "-o", out, "--main", "app.exe", "--stub",
                                              args.stub], False, out)]
        for threads in [t for t in args.threads.split(",") if t]:
            variants.append((f"kestav-onefile pack --threads {threads}", variants[0][1] + ["--threads", threads],
                             False, out))
        tar = (f"tar -C {shlex.quote(os.path.dirname(root))} -c {shlex.quote(name)} | "
               f"zstd -q -19 --long=27 -T0 -o {shlex.quote(archive)} -f")
        variants.append(("tar | zstd -19 --long=27 -T0", tar, True, archive))
        results = {label: [] for label, _, _, _ in variants}
        sizes = {}
        for _ in range(args.runs):
            for label, command, shell, output in variants:
                before = load()
                run = measured(command, shell)
                results[label].append(run[:3] + (before,))
                sizes[label] = run[3] if run[3] is not None else os.path.getsize(output)
        print(f"\n{name}: {root}")
        base_wall = statistics.median(r[0] for r in results["tar | zstd -19 --long=27 -T0"])
        base_size = sizes["tar | zstd -19 --long=27 -T0"]
        for label, command, shell, _ in variants:
            runs = results[label]
            wall = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            peak = max(r[2] for r in runs)
            size = sizes[label]
            print(f"  {label:36s} wall {wall:6.2f} s ({wall / base_wall:.2f}x)  CPU {cpu:6.1f} s "
                  f"({cpu / wall:4.1f} processors)  peak {peak / 1024:6.0f} MiB  size {size} "
                  f"({(size / base_size - 1) * 100:+.2f}%)  loads {' '.join('%.1f' % r[3] for r in runs)}")
            print(f"    $ {command if shell else shlex.join(command)}")
    print("\n(pack's size is its payload resource, from its summary line; tar | zstd's the .tar.zst)")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
