#!/usr/bin/env python3
"""Time and peak memory of the packer on hostile inputs, each run measured by
/usr/bin/time (elapsed seconds, maximum resident set size):

  - names: an executable whose payload holds 20,000 entries named with newlines,
    fake "main" lines, escape sequences, BEL and C1 controls (entry stream made
    here, compressed by the zstd command line tool, attached by the packer),
    read by list, verify and extract;
  - race: pack of a folder of 2,000 files while another process swaps one of
    them, as fast as it can, between a regular file and a symbolic link to a
    secret of the same size outside the folder. Every output is extracted and
    searched for the secret.

usage: hostile_inputs.py --tool KESTAV_ONEFILE --stub STUB [--runs N]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import payload_format  # noqa: E402

SECRET = b"SECRET-OUTSIDE-THE-FOLDER-" * 10


def measured(command, **kwargs):
    """(status, seconds, peak KiB, stdout bytes) of one run."""
    timed = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", "/dev/stderr"] + command,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    seconds, kib = timed.stderr.decode().strip().splitlines()[-1].split()
    return timed.returncode, float(seconds), int(kib), timed.stdout


def hostile_names_executable(tool, stub, work):
    names = ["app.exe"]
    for i in range(20000):
        names.append(["notes%d.txt\n* 999\tfake.exe" % i, "\x1b]0;owned\x07\x1b[2J%d" % i,
                      "c1\u009b31m%d\u0085" % i, "cr%d\rover" % i][i % 4])
    stream = bytearray()
    for name in names:
        stream += name.encode("utf-16-le") + b"\0\0" + struct.pack("<Q", 2) + b"MZ"
    stream += b"\0\0"
    frame = subprocess.run(["zstd", "-q", "-c", "-3", "--no-check", "--long=27"], input=bytes(stream),
                           stdout=subprocess.PIPE, check=True).stdout
    resource = os.path.join(work, "names.qvh")
    with open(resource, "wb") as f:
        f.write(payload_format.wrap_frame(frame))
    exe = os.path.join(work, "names.exe")
    subprocess.run([tool, "attach", stub, resource, "-o", exe], check=True)
    return exe


def race(tool, stub, work, runs):
    app = os.path.join(work, "app")
    os.makedirs(os.path.join(app, "files"))
    shutil.copy(stub, os.path.join(app, "app.exe"))
    for i in range(2000):
        with open(os.path.join(app, "files", "f%04d.txt" % i), "wb") as f:
            f.write(b"inside content %04d" % i + b"." * (len(SECRET) - 19))
    secret = os.path.join(work, "secret.txt")
    with open(secret, "wb") as f:
        f.write(SECRET)
    victim = os.path.join(app, "files", "f1000.txt")
    swapper = subprocess.Popen([sys.executable, "-c", """
import os, sys
victim, secret, inside = sys.argv[1], sys.argv[2], sys.argv[1] + ".real"
os.rename(victim, inside)
while True:
    os.symlink(secret, victim + ".new"); os.replace(victim + ".new", victim)
    os.link(inside, victim + ".new"); os.replace(victim + ".new", victim)
""", victim, secret])
    results = []
    try:
        for run in range(runs):
            out = os.path.join(work, "race%d.exe" % run)
            results.append(measured([tool, "pack", app, "-o", out, "--stub", stub, "--fast", "--quiet"]) + (out,))
    finally:
        swapper.kill()
        swapper.wait()
    leaked = 0
    for status, _, _, _, out in results:
        if status == 0:
            target = out + ".d"
            subprocess.run([tool, "extract", out, "-C", target], check=True, stdout=subprocess.DEVNULL)
            for directory, _, files in os.walk(target):
                leaked += sum(SECRET in open(os.path.join(directory, n), "rb").read() for n in files)
            shutil.rmtree(target)
    return results, leaked


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kestav-hostile-")
    try:
        exe = hostile_names_executable(args.tool, args.stub, work)
        print("input                          status  seconds  peak MiB")
        for label, command in [("list of 20,000 hostile names", ["list", exe]),
                               ("verify of them", ["verify", exe]),
                               ("extract of them", ["extract", exe, "-C", os.path.join(work, "x")])]:
            status, seconds, kib, stdout = measured([args.tool] + command)
            controls = sum(1 for b in stdout if (b < 0x20 and b not in b"\t\n") or b == 0x7F)
            print("%-30s %6d  %7.2f  %8.1f%s" % (label, status, seconds, kib / 1024,
                                                 "  (%d control bytes in stdout)" % controls if controls else ""))
        results, leaked = race(args.tool, args.stub, work, args.runs)
        refused = sum(1 for r in results if r[0] != 0)
        print("%-30s %6s  %7.2f  %8.1f   (max of %d runs: %d refused, %d packed, secret found %d times)" % (
            "pack of 2,000 files, raced", "-", max(r[1] for r in results), max(r[2] for r in results) / 1024,
            len(results), refused, len(results) - refused, leaked))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
