#!/usr/bin/env python3
"""The cached mode against the temporary mode and a direct start, under Wine.

For each corpus (bench/make_corpus.py) one payload is packed with --cache,
and the same payload bytes are attached to the plain stub for the temporary
mode. Measured through driver.exe --measure, with bench_child.exe stamping
its first instruction (see bench/README.md), medians over the runs:
  - temp:   the temporary mode (extract, run, delete);
  - first:  a cached launch with no cache directory (removed before each run);
  - second: a cached launch with the cache directory installed;
  - relay:  bench_relay.exe, a program that only starts bench_child.exe from
            the extracted tree with its own command line and waits: the
            floor of any launch that starts the child as a second process;
  - direct: bench_child.exe started straight from an extracted tree.
  - timed:  a first cached launch over kestav-launcher-timed.exe, a
            test-only build of the stub that times its extraction (see
            BREAKDOWN), when the build has it: where the first start goes.
With --timed-writers N,M,..., more first launches over the timed stub,
"timed-wN", with N writer threads each (KESTAV_EXTRACTION_WRITERS), taking
turns with the others: how the first start varies with the writers on this
machine.
Writes OUT/cache.json, OUT/cache.md and OUT/cache-chart.svg.

With --write-floor N,M,..., each turn also writes the corpus's extracted
tree again with write_floor.exe on N threads (then M, ...): every directory
made, then every file created by its path, written and closed, with nothing
of the launcher's. Its files' time is the floor that Wine leaves the
cached mode's extraction on this machine, whatever the launcher does.

With --before-second STUB, one more kind, "second-before": a second launch
of the same payload over STUB, from the same installed directory (the
digest is the payload's), right after "second" in each turn, so that a
change of the warm start is measured side by side.

With --before-stub STUB, one more kind, "before": a first cached launch of
the same corpus packed over STUB (an older build's stub, say), taking turns
with the others, so that a change of the first start is measured side by
side with the temporary mode.

usage: bench/cache_bench.py [--build DIR] [--out DIR] [--runs N] [--corpora small,large] [--before-stub STUB]
                            [--before-second STUB] [--timed-writers N,M,...] [--write-floor N,M,...]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "harness"))
import payload_format  # noqa: E402
from driver_report import driver_fields  # noqa: E402
from windows_paths import cache_root, wine_prefix, windows_path as windows  # noqa: E402

KINDS = ("temp", "first", "second", "relay", "direct")
# The first start's breakdown, from the timed stub's figures
# (launcher/extraction/extraction_times.h) and the bench's own clock: each
# (name, what it is, lines of the figures' file summed or a span).
BREAKDOWN = (
    ("to extraction", "launcher's creation to the extraction's start (process start, template, sibling)"),
    ("extraction", "the writers' start until every writer has ended"),
    ("tree-held", "decoding thread: the completion record, listed through the extraction's held directories, and their release"),
    ("after extraction", "from there to child start (the decoder's release, the rename, the child's creation and start)"),
    ("decoding", "decoding thread: first header to the frame's end"),
    ("decode", "decoding thread: busy decoding"),
    ("ring-wait", "decoding thread: waiting for a free chunk or entry place"),
    ("target-directory", "decoding thread: making the target directory"),
    ("tail", "decoding thread: frame's end until every writer has ended (writing beside them)"),
    ("writers", "writer threads (the decoding thread's share after the frame's end included), summed"),
    ("entry-wait", "writers: waiting for an entry to take"),
    ("turn-wait", "writers: waiting for the directory turn (an entry whose directory was not held yet) or an earlier entry it may meet"),
    ("directories", "writers, in the directory turn: finding or making the entry's directories"),
    ("open", "writers: creating the file, its checks included"),
    ("open-check", "writers: of the open, the checks of the new file's handle (no link, below T, its number)"),
    ("data-wait", "writers: waiting for the decoder's next chunk"),
    ("write", "writers: writing"),
    ("close", "writers: closing"),
)
# Ratios of the time to child start taken within each turn: the first cached
# launch (its install's writer threads) against the temporary mode (one
# thread) beside it, and the second launch against both floors.
RATIOS = (("first", "temp"), ("second", "temp"), ("second", "direct"), ("relay", "direct"))


class CacheBench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.bin = os.path.join(self.build, "windows", "bin")
        self.wine_run = os.path.join(self.build, "wine-run")
        self.packer = os.path.join(self.build, "bin", "kestav-onefile")
        self.out = os.path.abspath(args.out)
        self.runs = args.runs
        self.before_stub = args.before_stub
        self.before_second = args.before_second
        timed = os.path.join(self.bin, "kestav-launcher-timed.exe")
        self.timed_stub = timed if os.path.exists(timed) else None
        self.timed_writers = [int(n) for n in args.timed_writers.split(",")] if args.timed_writers else []
        if self.timed_writers and not self.timed_stub:
            sys.exit("--timed-writers needs the build's kestav-launcher-timed.exe")
        self.write_floor = [int(n) for n in args.write_floor.split(",")] if args.write_floor else []
        for sub in ("exe", "tmp", "tree", "corpus"):
            os.makedirs(os.path.join(self.out, sub), exist_ok=True)
        self.cache_root = cache_root(self.wine_run)
        self.times_file = os.path.join(self.out, "extraction-times.txt")

    def corpus(self, name):
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), "--child",
                        os.path.join(self.bin, "bench_child.exe"), "--out", os.path.join(self.out, "corpus"),
                        name], check=True)
        return os.path.join(self.out, "corpus", name)

    def executables(self, name, root):
        cached = os.path.join(self.out, "exe", "cached-%s.exe" % name)
        temp = os.path.join(self.out, "exe", "temp-%s.exe" % name)
        subprocess.run([self.packer, "pack", root, "-o", cached, "--main", "app.exe", "--cache", "--quiet"],
                       check=True)
        resource = os.path.join(self.out, "exe", "%s.qvh" % name)
        with open(resource, "wb") as f:
            f.write(payload_format.payload_resource_of(cached))
        subprocess.run([self.packer, "attach", os.path.join(self.bin, "kestav-launcher.exe"), resource,
                        "-o", temp], check=True)
        os.remove(resource)
        tree = os.path.join(self.out, "tree", name)
        shutil.rmtree(tree, ignore_errors=True)
        subprocess.run([self.packer, "extract", cached, "-C", tree], check=True, stdout=subprocess.DEVNULL)
        listing = subprocess.run([self.packer, "list", cached], capture_output=True, text=True).stdout
        directory = re.search(r"kestav-onefile\\(\S+)$", listing, re.M).group(1)
        child = os.path.join(tree, "app.exe")
        relay = os.path.join(self.bin, "bench_relay.exe")
        programs = {"temp": (temp, []), "first": (cached, []), "second": (cached, []),
                    "relay": (relay, ["--set", "KESTAV_BENCH_RELAY_CHILD=" + windows(child)]),
                    "direct": (child, [])}
        if self.before_stub:
            before = os.path.join(self.out, "exe", "before-%s.exe" % name)
            subprocess.run([self.packer, "pack", root, "-o", before, "--main", "app.exe", "--cache", "--quiet",
                            "--stub", self.before_stub], check=True)
            programs["before"] = (before, [])
        if self.before_second:
            warm = os.path.join(self.out, "exe", "second-before-%s.exe" % name)
            subprocess.run([self.packer, "pack", root, "-o", warm, "--main", "app.exe", "--cache", "--quiet",
                            "--stub", self.before_second], check=True)
            programs["second-before"] = (warm, [])
        if self.timed_stub:
            timed = os.path.join(self.out, "exe", "timed-%s.exe" % name)
            subprocess.run([self.packer, "pack", root, "-o", timed, "--main", "app.exe", "--cache", "--quiet",
                            "--stub", self.timed_stub], check=True)
            programs["timed"] = (timed, ["--set", "KESTAV_EXTRACTION_TIMES_FILE=" + windows(self.times_file)])
            for writers in self.timed_writers:
                programs["timed-w%d" % writers] = (timed, programs["timed"][1] + [
                    "--set", "KESTAV_EXTRACTION_WRITERS=%d" % writers])
        return programs, os.path.join(self.cache_root, directory)

    def run_once(self, program, settings):
        tmp = os.path.join(self.out, "tmp")
        stamp = os.path.join(self.out, "stamp.txt")
        result = os.path.join(self.out, "result.txt")
        for path in (stamp, result, self.times_file):
            if os.path.exists(path):
                os.remove(path)
        command = [self.wine_run, os.path.join(self.bin, "driver.exe"), "--measure",
                   "--set", "TMP=" + windows(tmp), "--set", "TEMP=" + windows(tmp),
                   "--set", "KESTAV_BENCH_STAMP=" + windows(stamp)] + settings + ["--result", result, program, "app.exe"]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        lines = driver_fields(open(result).read())
        child = dict(line.split(" ", 1) for line in open(stamp).read().splitlines())
        frequency, start, end = int(lines["qpc-frequency"]), int(lines["start-qpc"]), int(lines["end-qpc"])
        child_start = int(child["child-start-qpc"])
        figures = {"child_start": (child_start - start) / frequency,
                   "total": (end - start) / frequency, "exit_code": int(lines["exit-code"]),
                   "command": " ".join(os.path.relpath(w, REPO) if w.startswith(REPO) else w for w in command)}
        if any(setting.startswith("KESTAV_EXTRACTION_TIMES_FILE=") for setting in settings):
            if not os.path.exists(self.times_file):
                sys.exit("the timed stub wrote no figures to %s: $ %s" % (self.times_file, figures["command"]))
            figures["breakdown"] = breakdown(open(self.times_file).read(), start, child_start)
        return figures

    def floor_once(self, tree, threads):
        """write_floor.exe over the extracted `tree` with `threads` threads:
        its figures in seconds, and the command."""
        target = os.path.join(self.out, "tmp", "write-floor")
        shutil.rmtree(target, ignore_errors=True)
        command = [self.wine_run, os.path.join(self.bin, "write_floor.exe"), windows(tree), windows(target),
                   str(threads)]
        result = subprocess.run(command, capture_output=True, text=True)
        shutil.rmtree(target, ignore_errors=True)
        if result.returncode != 0:
            sys.exit("write_floor.exe failed: %s$ %s" % (result.stderr, " ".join(command)))
        lines = dict(line.split(" ", 1) for line in result.stdout.splitlines())
        return {"directories": float(lines["directories-ms"]) / 1000, "files": float(lines["files-ms"]) / 1000,
                "command": " ".join(os.path.relpath(w, REPO) if w.startswith(REPO) else w for w in command)}

    def kinds(self):
        return KINDS + (("timed",) if self.timed_stub else ()) + tuple("timed-w%d" % n for n in self.timed_writers)

    def measure(self, name):
        root = self.corpus(name)
        programs, cache = self.executables(name, root)
        samples = {kind: [] for kind in self.kinds()}
        floors = {threads: [] for threads in self.write_floor}
        tree = os.path.join(self.out, "tree", name)
        for turn in range(self.runs + 1):  # the first turn warms up, not counted
            for kind in self.kinds():
                if kind in ("first", "before") or kind.startswith("timed"):
                    shutil.rmtree(cache, ignore_errors=True)
                figures = self.run_once(*programs[kind])
                if turn > 0:
                    samples[kind].append(figures)
            for threads in self.write_floor:
                figures = self.floor_once(tree, threads)
                if turn > 0:
                    floors[threads].append(figures)
        shutil.rmtree(cache, ignore_errors=True)
        files = sum(len(names) for _, _, names in os.walk(root))
        size = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(root) for n in names)
        entry = {"name": name, "files": files, "bytes": size}
        for kind in KINDS:
            runs = samples[kind]
            entry[kind] = {figure: statistics.median(r[figure] for r in runs) for figure in ("child_start", "total")}
            entry[kind]["all"] = [(round(r["child_start"] * 1000, 1), round(r["total"] * 1000, 1)) for r in runs]
            entry[kind]["exit_codes"] = sorted({r["exit_code"] for r in runs})
            entry[kind]["command"] = runs[0]["command"]
        # The kinds take turns, so each turn's ratios compare launches made
        # a few seconds apart, under the same load.
        for kind, base in RATIOS:
            entry["%s/%s" % (kind, base)] = sorted(
                a["child_start"] / b["child_start"] for a, b in zip(samples[kind], samples[base]))
        if self.timed_stub:
            timed = samples["timed"]
            entry["timed"] = {figure: statistics.median(r[figure] for r in timed) for figure in ("child_start", "total")}
            entry["timed"]["exit_codes"] = sorted({r["exit_code"] for r in timed})
            entry["timed"]["command"] = timed[0]["command"]
            entry["timed/first"] = sorted(a["child_start"] / b["child_start"] for a, b in zip(timed, samples["first"]))
            entry["breakdown"] = {part: {figure: statistics.median(r["breakdown"][part][figure] for r in timed)
                                         for figure in ("ms", "count")} for part, _ in BREAKDOWN}
            entry["breakdown_runs"] = [r["breakdown"] for r in timed]
            entry["writer_threads"] = statistics.median(r["breakdown"]["writers"]["count"] for r in timed)
            entry["entries"] = timed[0]["breakdown"]["entries"]
        for writers in self.timed_writers:
            runs = samples["timed-w%d" % writers]
            ratios = sorted(a["child_start"] / b["child_start"] for a, b in zip(runs, samples["temp"]))
            figures = {"writers": writers, "child_start": statistics.median(r["child_start"] for r in runs),
                       "vs_temp": [statistics.median(ratios), ratios[0], ratios[-1]],
                       "exit_codes": sorted({r["exit_code"] for r in runs}), "command": runs[0]["command"]}
            for part in SWEEP_PARTS:
                figures[part] = statistics.median(r["breakdown"][part]["ms"] for r in runs)
            entry.setdefault("writer_sweep", []).append(figures)
            entry["timed-w%d" % writers] = figures
        for threads, runs in floors.items():
            entry.setdefault("write_floor", []).append({
                "threads": threads, "command": runs[0]["command"],
                **{part: statistics.median(r[part] for r in runs) for part in ("directories", "files")},
                "files_range": [min(r["files"] for r in runs), max(r["files"] for r in runs)]})
        return entry


def breakdown(text, launcher_start, child_start):
    """The timed stub's figures of one launch, in ms, with the spans before
    and after the extraction from the bench's readings of the same counter."""
    lines = dict(line.split(" ", 1) for line in text.splitlines())
    frequency = int(lines["qpc-frequency"])
    ms = lambda ticks: ticks * 1000.0 / frequency
    parts = {}
    for name, _ in BREAKDOWN:
        if name in lines:
            ticks, count = lines[name].split()
            parts[name] = {"ms": ms(int(ticks)), "count": int(count)}
    begin, end = int(lines["begin-qpc"]), int(lines["end-qpc"])
    parts["to extraction"] = {"ms": ms(begin - launcher_start), "count": 1}
    parts["after extraction"] = {"ms": ms(child_start - end), "count": 1}
    parts["entries"] = int(lines["entries"])
    return parts


SWEEP_PARTS = ("extraction", "decode", "ring-wait", "tail", "entry-wait", "turn-wait", "directories", "open", "close")


def sweep_table(corpora):
    swept = [c for c in corpora if "writer_sweep" in c]
    if not swept:
        return ""
    rows = ["", "First start by the number of writer threads (timed stub, KESTAV_EXTRACTION_WRITERS; medians; "
            "÷ temp: each turn's ratio, median and range; the writers' phases summed over their threads):", "",
            "| corpus | writers | to child start | ÷ temp | " + " | ".join("%s ms" % p for p in SWEEP_PARTS) + " |",
            "|---|---:|---:|---:|" + "---:|" * len(SWEEP_PARTS)]
    for c in swept:
        for f in c["writer_sweep"]:
            rows.append("| %s | %d | %.0f ms | %.3f (%.3f-%.3f) | %s |" % (
                c["name"], f["writers"], f["child_start"] * 1000, f["vs_temp"][0], f["vs_temp"][1], f["vs_temp"][2],
                " | ".join("%.0f" % f[p] for p in SWEEP_PARTS)))
    return "\n".join(rows) + "\n"


def floor_table(corpora):
    floored = [c for c in corpora if "write_floor" in c]
    if not floored:
        return ""
    rows = ["", "The tree written again with nothing of the launcher's (write_floor.exe, medians of the turns; "
            "the files' range):", "",
            "| corpus | threads | directories | files | files' range |", "|---|---:|---:|---:|---|"]
    for c in floored:
        for f in c["write_floor"]:
            rows.append("| %s | %d | %.0f ms | %.0f ms | %.0f-%.0f ms |" % (
                c["name"], f["threads"], f["directories"] * 1000, f["files"] * 1000, f["files_range"][0] * 1000,
                f["files_range"][1] * 1000))
    return "\n".join(rows) + "\n"


def breakdown_table(corpora):
    timed = [c for c in corpora if "breakdown" in c]
    if not timed:
        return ""
    rows = ["", "Where the first start goes (kestav-launcher-timed.exe, medians of the counted turns; the writers' "
            "figures are summed over their threads; count: how often the phase was entered, median):", "",
            "| phase | " + " | ".join("%s ms | count" % c["name"] for c in timed) + " | what it is |",
            "|---|" + "---:|---:|" * len(timed) + "---|"]
    for part, meaning in BREAKDOWN:
        rows.append("| %s | %s | %s |" % (part, " | ".join(
            "%.0f | %d" % (c["breakdown"][part]["ms"], c["breakdown"][part]["count"]) for c in timed), meaning))
    for c in timed:
        ratios = c["timed/first"]
        rows.append("")
        rows.append("%s: %d entries, %d writing threads (the decoding thread's share at the end included); the timed "
                    "stub's time to child start %.0f ms against the plain stub's %.0f ms (each turn %.3f, %.3f-%.3f)"
                    % (c["name"], c["entries"], c["writer_threads"], c["timed"]["child_start"] * 1000,
                       c["first"]["child_start"] * 1000, statistics.median(ratios), ratios[0], ratios[-1]))
    return "\n".join(rows) + "\n"


def table(corpora):
    rows = ["| corpus | files | size | launch | to child start | total | start vs temp | start vs direct |",
            "|---|---:|---:|---|---:|---:|---:|---:|"]
    for c in corpora:
        for kind in KINDS:
            r = c[kind]
            rows.append("| %s | %d | %.1f MB | %s | %.0f ms | %.0f ms | %.3f × | %.2f × |" % (
                c["name"], c["files"], c["bytes"] / 1e6, kind, r["child_start"] * 1000, r["total"] * 1000,
                r["child_start"] / c["temp"]["child_start"], r["child_start"] / c["direct"]["child_start"]))
    rows += ["", "Ratios of the time to child start within each turn (median, lowest and highest of the turns):", "",
             "| corpus | " + " | ".join("%s ÷ %s" % ratio for ratio in RATIOS) + " |",
             "|---|" + "---:|" * len(RATIOS)]
    for c in corpora:
        rows.append("| %s | %s |" % (c["name"], " | ".join(
            "%.3f (%.3f-%.3f)" % (statistics.median(c["%s/%s" % ratio]), c["%s/%s" % ratio][0],
                                  c["%s/%s" % ratio][-1])
            for ratio in RATIOS)))
    return "\n".join(rows) + "\n" + breakdown_table(corpora) + sweep_table(corpora) + floor_table(corpora)


def chart(corpora):
    """Time to child start per launch kind and corpus, logarithmic bars."""
    import math
    colours = {"temp": "#c0392b", "first": "#e67e22", "before": "#7f8c8d", "second": "#27ae60",
               "second-before": "#7dcea0", "relay": "#8e44ad", "direct": "#2471a3"}
    width, bar, gap, left = 660, 18, 10, 170
    values = [c[k]["child_start"] * 1000 for c in corpora for k in KINDS]
    lo, hi = math.log10(min(values) / 2), math.log10(max(values) * 2)
    scale = lambda v: left + (math.log10(v) - lo) / (hi - lo) * (width - left - 80)
    height = 40 + len(corpora) * (len(KINDS) * (bar + 4) + gap + 20)
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
             'font-size="12">' % (width, height),
             '<text x="10" y="20" font-weight="bold">Time to child start under Wine (log scale), '
             'median</text>']
    y = 40
    for c in corpora:
        parts.append('<text x="10" y="%d" font-weight="bold">%s corpus (%d files, %.0f MB)</text>' % (
            y + 12, c["name"], c["files"], c["bytes"] / 1e6))
        y += 20
        for kind in KINDS:
            value = c[kind]["child_start"] * 1000
            parts.append('<text x="20" y="%d">%s</text>' % (y + 13, {"temp": "temporary mode",
                                                                     "first": "first cached launch",
                                                                     "before": "first, older stub",
                                                                     "second": "second cached launch",
                                                                     "second-before": "second, older stub",
                                                                     "relay": "start-only relay",
                                                                     "direct": "direct start"}[kind]))
            parts.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"/>' % (
                left, y, scale(value) - left, bar, colours[kind]))
            parts.append('<text x="%.1f" y="%d">%.0f ms</text>' % (scale(value) + 4, y + 13, value))
            y += bar + 4
        y += gap
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--out", default=None)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--corpora", default="small,large")
    parser.add_argument("--before-stub", default=None)
    parser.add_argument("--before-second", default=None)
    parser.add_argument("--timed-writers", default=None)
    parser.add_argument("--write-floor", default=None)
    args = parser.parse_args()
    global KINDS, RATIOS
    if args.before_stub:
        KINDS = KINDS[:2] + ("before",) + KINDS[2:]
        RATIOS = (("before", "temp"),) + RATIOS
    if args.before_second:
        at = KINDS.index("second") + 1
        KINDS = KINDS[:at] + ("second-before",) + KINDS[at:]
        RATIOS = RATIOS + (("second", "second-before"), ("second-before", "temp"))
    args.out = args.out or os.path.join(args.build, "bench", "cache")
    bench = CacheBench(args)
    prefix = wine_prefix(bench.wine_run)
    # Kept warm for the whole run. The server, and the prefix's own processes
    # that the first Wine program of a fresh server starts, outlive this
    # script: none of them may inherit the caller's output, or a test runner
    # waiting for the end of that pipe would wait for them. So the server is
    # started, and the prefix woken, with their output detached.
    detached = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["/usr/lib/wine/wineserver", "-p"], env=dict(os.environ, WINEPREFIX=prefix), **detached)
    subprocess.run([bench.wine_run, "cmd", "/c", "exit", "0"], **detached)
    load_before = os.getloadavg()
    corpora = [bench.measure(name) for name in args.corpora.split(",")]
    load_after = os.getloadavg()
    for c in corpora:
        c["processors"] = os.cpu_count()
        c["load_average"] = {"start": [round(v, 2) for v in load_before], "end": [round(v, 2) for v in load_after]}
    with open(os.path.join(bench.out, "cache.json"), "w") as f:
        json.dump(corpora, f, indent=1)
    with open(os.path.join(bench.out, "cache.md"), "w") as f:
        f.write(table(corpora))
    with open(os.path.join(bench.out, "cache-chart.svg"), "w") as f:
        f.write(chart(corpora))
    print(table(corpora))
    print("processors %d; load average (1, 5, 15 min) at the start %s, at the end %s" % (
        os.cpu_count(), " ".join("%.2f" % v for v in load_before), " ".join("%.2f" % v for v in load_after)))
    for c in corpora:
        for kind in bench.kinds():
            print("  %s %s: $ %s" % (c["name"], kind, c[kind]["command"]))
        for f in c.get("write_floor", []):
            print("  %s write floor, %d threads: $ %s" % (c["name"], f["threads"], f["command"]))
    # The child ends with 0: any other code means a launch failed and its
    # figures measure nothing.
    failed = ["%s %s: exit codes %s" % (c["name"], kind, c[kind]["exit_codes"]) for c in corpora
              for kind in bench.kinds() if c[kind]["exit_codes"] != [0]]
    if failed:
        print("launches failed:\n  " + "\n  ".join(failed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
