#!/usr/bin/env python3
"""Counts the Win32 calls that one launch makes, by function, with Wine's
relay channel, split at the child's start: what the launcher (or the floor
program) spends its time on, in calls rather than milliseconds.

usage: call_counts.py --build DIR PROGRAM.exe [PROGRAM.exe ...]
Run it on the small corpus's executables (bench/run.py --smoke makes them):
the relay log of a large payload runs into gigabytes.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
from driver_report import driver_fields  # noqa: E402
from windows_paths import windows_path as windows  # noqa: E402

CALL = re.compile(r"^([0-9a-f]+):[0-9a-f]+:Call ([A-Za-z0-9_]+)\.(\w+)\(")


def counts(build, program):
    tmp = tempfile.mkdtemp(prefix="kestav-calls-")
    env = dict(os.environ, WINEPREFIX=os.path.join(build, "wineprefix"),
               WINEDEBUG="+pid,+relay", WINEDLLOVERRIDES="mscoree,mshtml=")
    command = ["/usr/lib/wine/wine64", os.path.join(build, "windows", "bin", "driver.exe"),
               "--set", "TMP=" + windows(tmp), "--set", "TEMP=" + windows(tmp),
               program, os.path.basename(program)]
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, errors="replace")
    pid = "%04x" % int(driver_fields(result.stdout)["pid"])
    before, after = collections.Counter(), collections.Counter()
    phase = before
    for line in result.stderr.splitlines():
        match = CALL.match(line)
        if not match or match.group(1) != pid:
            continue
        name = match.group(2).lower() + "." + match.group(3)
        phase[name] += 1
        if match.group(3) == "CreateProcessW":
            phase = after
    os.rmdir(tmp) if not os.listdir(tmp) else None
    return before, after


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    table = {}
    for program in args.programs:
        table[os.path.basename(program)] = counts(os.path.abspath(args.build),
                                                  os.path.abspath(program))
    names = sorted({n for b, a in table.values() for n in list(b) + list(a)})
    interesting = [n for n in names
                   if n.split(".", 1)[0] in ("kernel32", "kernelbase", "shell32", "msvcrt")
                   or "Nt" == n.split(".", 1)[1][:2]]
    header = "%-40s" % "calls (until CreateProcessW | after)" + "".join(
        "%28s" % p for p in table)
    print(header)
    for name in interesting:
        print("%-40s" % name + "".join("%18d | %7d" % (b[name], a[name]) for b, a in table.values()))
    print("%-40s" % "all relayed calls" + "".join(
        "%18d | %7d" % (sum(b.values()), sum(a.values())) for b, a in table.values()))


if __name__ == "__main__":
    main()
