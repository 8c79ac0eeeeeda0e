#!/usr/bin/env python3
"""The kestav-onefile bench: launcher against floor program, under Wine.

For each corpus (bench/make_corpus.py) it builds a packed launcher and the
floor program (bench/floor.cpp) carrying the very same payload bytes, runs
each through driver.exe under a warm wineserver and reports, as medians:
  - time from the launcher's start (just before CreateProcessW) to the
    child's first instruction (bench_child.exe stamps QueryPerformanceCounter
    at its entry point);
  - time from the child's exit to the launcher's exit (the clean-up);
  - total time from start to exit;
  - peak memory of the launcher process (GetProcessMemoryInfo);
  - packing time and payload size of `kestav-onefile pack` against
    `tar c DIR | zstd -19 --long=27 -T0`.
Both programs are measured twice: as built, and linked with the linker's
default 512-byte file alignment ("-unaligned"), which makes Wine read the
whole payload into private memory at the start.
Every figure is printed with the command that produced it. Results go to
OUT/results.json, OUT/results.md and the chart OUT/chart.svg.

usage: bench/run.sh [--quick | --smoke | --memory-only] [--build DIR] [--out DIR]
                    [--cache DIR] [--packer PATH] [--before-stub STUB.exe] [--runs N]
                    [--corpora small,large,huge,incompressible] [--kinds launcher,floor]
  (default)      small, large, 1 GiB and incompressible corpora, 7 runs
                 (1 GiB and incompressible: 3 runs)
  --quick        small and large corpora, 2 runs each
  --smoke        small corpus, 2 runs: checks only that every figure is produced
  --memory-only  the memory columns alone (large, 1 GiB and incompressible
                 corpora, 2 runs each): no timed runs, no tar | zstd
  --before-stub  an older build's launcher stub, measured beside the others
                 as "launcher-before" with the same payload bytes
  --kinds        a subset of the programs measured (the launcher is always
                 measured: the others carry its payload)
  --cached       also the cached mode's first launch ("launcher-cached", and
                 "launcher-before-cached" with --before-stub): the corpus
                 packed with --cache, its cache directory removed before
                 every run
"""
import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import payload_format  # noqa: E402
from driver_report import driver_fields  # noqa: E402
from windows_paths import cache_root, windows_path as windows  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
MAIN = "app.exe"
# The programs measured: the launcher and the floor linked like it, and both
# again with the linker's default 512-byte file alignment (bench/CMakeLists.txt).
KINDS = ("launcher", "floor", "launcher-unaligned", "floor-unaligned")
# With --before-stub: an older build's stub carrying the same payload.
BEFORE = "launcher-before"
# With --cached: the corpus packed with --cache on each stub.
CACHED, BEFORE_CACHED = "launcher-cached", "launcher-before-cached"


def log(*words):
    print(*words, flush=True)


def shown(command):
    return " ".join(shlex.quote(os.path.relpath(w, REPO) if w.startswith(REPO + "/") else w)
                    for w in command)


class Bench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.bin = os.path.join(self.build, "windows", "bin")
        self.wine_run = os.path.join(self.build, "wine-run")
        self.out = os.path.abspath(args.out)
        self.cache = os.path.abspath(args.cache or args.out)
        self.packer = args.packer or self.find_packer()
        self.smoke = args.smoke
        self.before_stub = os.path.abspath(args.before_stub) if args.before_stub else None
        chosen = args.kinds.split(",") if args.kinds else KINDS
        self.kinds = [kind for kind in KINDS if kind == "launcher" or kind in chosen]
        if self.before_stub:
            self.kinds.append(BEFORE)
        self.cached = args.cached
        if self.cached:
            self.kinds += [CACHED, BEFORE_CACHED] if self.before_stub else [CACHED]
        # The cached programs' cache directories, removed before each of their runs.
        self.installed = {}
        self.cache_root = cache_root(self.wine_run)
        self.commands = {}
        for tool in ("driver.exe", "floor.exe", "bench_child.exe", "graft.exe",
                     "kestav-launcher.exe", "floor-unaligned.exe", "kestav-launcher-unaligned.exe"):
            if not os.path.exists(os.path.join(self.bin, tool)):
                raise SystemExit("missing %s: build the tree first" % os.path.join(self.bin, tool))
        for sub in ("exe", "tmp", "payload"):
            os.makedirs(os.path.join(self.out, sub), exist_ok=True)
        for sub in ("corpus", "payload"):
            os.makedirs(os.path.join(self.cache, sub), exist_ok=True)

    def find_packer(self):
        for candidate in ("producer/kestav-onefile", "bin/kestav-onefile", "kestav-onefile"):
            path = os.path.join(self.build, candidate)
            if os.path.isfile(path) and os.access(path, os.X_OK):
                return path
        return None

    def wine(self, *words, **kw):
        return subprocess.run([self.wine_run] + list(words), **kw)

    # ---- corpora and executables -------------------------------------------

    def corpus(self, name):
        subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), "--child",
                        os.path.join(self.bin, "bench_child.exe"), "--out",
                        os.path.join(self.cache, "corpus"), name], check=True)
        root = os.path.join(self.cache, "corpus", name)
        manifest = open(os.path.join(self.cache, "corpus", name + ".manifest")).read()
        files = manifest.count("\n")
        size = sum(int(line.split(" ", 1)[0]) for line in manifest.splitlines())
        return root, files, size, hashlib.sha256(manifest.encode()).hexdigest()[:16]

    def graft(self, source, stub, output):
        command = [self.wine_run, os.path.join(self.bin, "graft.exe"), source, stub, output]
        subprocess.run(command, check=True)

    def timed(self, command, shell=False):
        start = time.monotonic()
        subprocess.run(command, check=True, shell=shell, stdout=subprocess.DEVNULL)
        return time.monotonic() - start

    def executables(self, name, root, digest, result):
        """The launcher and the floor program carrying one payload, each also
        in the 512-byte-aligned layout (see bench/CMakeLists.txt)."""
        exe = os.path.join(self.out, "exe")
        path = {kind: os.path.join(exe, "%s-%s.exe" % (kind, name)) for kind in self.kinds}
        stub = os.path.join(self.bin, "kestav-launcher.exe")
        others = [(kind, os.path.join(self.bin, program)) for kind, program in (
            ("floor", "floor.exe"), ("launcher-unaligned", "kestav-launcher-unaligned.exe"),
            ("floor-unaligned", "floor-unaligned.exe")) if kind in self.kinds]
        if self.before_stub:
            others.append((BEFORE, self.before_stub))
        if self.packer:
            command = [self.packer, "pack", root, "-o", path["launcher"], "--main", MAIN,
                       "--quiet"]
            result["pack_seconds"] = self.timed(command)
            result["pack_command"] = shown(command)
            result["payload_source"] = "kestav-onefile pack"
            # The other programs get the packed payload byte for byte.
            resource = os.path.join(self.out, "payload", name + ".qvh")
            with open(resource, "wb") as f:
                f.write(payload_of(path["launcher"]))
            for kind, program in others:
                subprocess.run([self.packer, "attach", program, resource, "-o", path[kind]],
                               check=True)
            os.remove(resource)
        else:
            source = os.path.join(self.cache, "payload", "%s-%s.qvh" % (name, digest))
            if not os.path.exists(source):
                subprocess.run([sys.executable, os.path.join(HERE, "make_payload.py"), root, MAIN,
                                source], check=True)
            self.graft(source, stub, path["launcher"])
            result["payload_source"] = "bench/make_payload.py (no packer built)"
            for kind, program in others:
                self.graft(source, program, path[kind])
        result["payload_bytes"] = payload_size(path["launcher"])
        for kind, cache_stub in ((CACHED, stub), (BEFORE_CACHED, self.before_stub)):
            if kind in self.kinds:
                result["pack_commands"] = result.get("pack_commands", []) + [
                    self.pack_cached(root, cache_stub, path[kind])]
        return path

    def pack_cached(self, root, stub, output):
        """The corpus packed with --cache; its cache directory as the packer lists it."""
        if not self.packer:
            raise SystemExit("--cached needs the packer")
        command = [self.packer, "pack", root, "-o", output, "--main", MAIN, "--cache", "--stub", stub,
                   "--quiet"]
        subprocess.run(command, check=True)
        listing = subprocess.run([self.packer, "list", output], capture_output=True, text=True,
                                 check=True).stdout
        directory = re.search(r"kestav-onefile\\(\S+)$", listing, re.M).group(1)
        self.installed[output] = os.path.join(self.cache_root, directory)
        return shown(command)

    def tar_zstd(self, name, root, result):
        out = os.path.join(self.out, "payload", "%s.tar.zst" % name)
        command = "tar -C %s -c %s | zstd -q -19 --long=27 -T0 -o %s -f" % (
            shlex.quote(os.path.dirname(root)), shlex.quote(name), shlex.quote(out))
        result["tar_zstd_seconds"] = self.timed(command, shell=True)
        result["tar_zstd_bytes"] = os.path.getsize(out)
        result["tar_zstd_command"] = "tar -C %s -c %s | zstd -19 --long=27 -T0" % (
            os.path.relpath(os.path.dirname(root), REPO), name)

    # ---- runs ----------------------------------------------------------------

    def run_once(self, program, memory=False):
        """One launch through driver.exe; the figures in seconds and bytes."""
        tmp = os.path.join(self.out, "tmp")
        stamp = os.path.join(self.out, "stamp.txt")
        result_file = os.path.join(self.out, "result.txt")
        for path in (stamp, result_file):
            if os.path.exists(path):
                os.remove(path)
        if program in self.installed:  # a first cached launch each time
            shutil.rmtree(self.installed[program], ignore_errors=True)
        command = [self.wine_run, os.path.join(self.bin, "driver.exe"),
                   "--memory" if memory else "--measure",
                   "--set", "TMP=" + windows(tmp), "--set", "TEMP=" + windows(tmp),
                   "--set", "KESTAV_BENCH_STAMP=" + windows(stamp),
                   "--result", result_file, program, os.path.basename(program)]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        lines = driver_fields(open(result_file).read())
        figures = {"command": shown(command), "exit_code": int(lines["exit-code"])}
        if memory:
            figures["peak_working_set"] = int(lines.get("peak-working-set", 0))
            figures["peak_pagefile"] = int(lines["peak-pagefile"])
        else:
            frequency = int(lines["qpc-frequency"])
            start, end = int(lines["start-qpc"]), int(lines["end-qpc"])
            figures["total"] = (end - start) / frequency
            if os.path.exists(stamp):
                child = dict(line.split(" ", 1) for line in open(stamp).read().splitlines())
                figures["child_start"] = (int(child["child-start-qpc"]) - start) / frequency
                figures["cleanup"] = (end - int(child["child-exit-qpc"])) / frequency
        left = os.listdir(tmp)
        if left:
            figures["left_behind"] = left
            for entry in left:
                shutil.rmtree(os.path.join(tmp, entry), ignore_errors=True)
        return figures

    def measure(self, programs, runs, memory_runs):
        """Runs of each program, taking turns; medians per figure. `runs` maps
        each kind to its number of timed runs."""
        samples = {kind: [] for kind in programs}
        for kind, program in programs.items():  # warm-up, not counted
            if runs[kind]:
                self.run_once(program)
        for turn in range(max(runs.values(), default=0)):
            for kind, program in programs.items():
                if turn < runs[kind]:
                    samples[kind].append(self.run_once(program))
        memory = {kind: [self.run_once(program, memory=True) for _ in range(memory_runs)]
                  for kind, program in programs.items()}
        summary = {}
        for kind in programs:
            runs_of = samples[kind]
            entry = {"runs": len(runs_of), "command": runs_of[0]["command"] if runs_of else None,
                     "memory_command": memory[kind][0]["command"] if memory[kind] else None,
                     "exit_codes": sorted({r["exit_code"] for r in runs_of + memory[kind]}),
                     "left_behind": sum(1 for r in runs_of + memory[kind] if "left_behind" in r)}
            for figure in ("child_start", "cleanup", "total"):
                values = [r[figure] for r in runs_of if figure in r]
                if runs_of and len(values) == len(runs_of):
                    entry[figure] = statistics.median(values)
                    entry[figure + "_all"] = values
            for figure in ("peak_working_set", "peak_pagefile"):
                values = [r[figure] for r in memory[kind] if r[figure] > 0]
                if values:
                    entry[figure] = max(values)
            summary[kind] = entry
        return summary


def payload_of(executable):
    """The bytes of the payload resource, read with pefile."""
    return payload_format.payload_resource_of(executable)


def payload_size(executable):
    payload = payload_of(executable)
    return len(payload) if payload is not None else None


def machine():
    cpu = "unknown"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory = 0
    for line in open("/proc/meminfo"):
        if line.startswith("MemTotal:"):
            memory = int(line.split()[1]) // 1024
    wine = subprocess.run(["/usr/lib/wine/wine64", "--version"], capture_output=True,
                          text=True).stdout.strip()
    nproc = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
    return {"nproc": nproc,
            "memory_mib": memory, "cpu": cpu, "wine": wine, "load_start": load_average(),
            "date": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())}


def load_average():
    """The machine's load over 1, 5 and 15 minutes (os.getloadavg)."""
    return "%.1f %.1f %.1f" % os.getloadavg()


# ---- reporting -----------------------------------------------------------------

def ms(seconds):
    return "%.0f ms" % (seconds * 1000) if seconds is not None else "n/a"


def mib(count):
    return "%.1f MiB" % (count / 1048576) if count else "n/a"


def kinds_of(results):
    return results.get("kinds", list(KINDS))


def report(results, out):
    lines = []
    say = lambda text="": (log(text), lines.append(text))
    for corpus in results["corpora"]:
        name = corpus["name"]
        say("== %s corpus: %d files, %.1f MB, payload %s bytes (%s)" % (
            name, corpus["files"], corpus["bytes"] / 1e6, corpus.get("payload_bytes"),
            corpus["payload_source"]))
        for kind in kinds_of(results):
            r = corpus[kind]
            if r["runs"]:
                say("  %-16s child start %s, clean-up %s, total %s (median of %d runs; exit codes %s;"
                    " runs leaving files %d)" % (kind, ms(r.get("child_start")), ms(r.get("cleanup")),
                                                 ms(r.get("total")), r["runs"], r["exit_codes"],
                                                 r["left_behind"]))
                say("                   $ " + r["command"])
            say("  %-16s peak working set %s, peak pagefile %s" % (
                kind, mib(r.get("peak_working_set")), mib(r.get("peak_pagefile"))))
            say("                   $ " + (r["memory_command"] or "n/a"))
        if corpus["launcher"].get("child_start") and corpus.get("floor", {}).get("child_start"):
            say("  ratio launcher/floor, time to child start: %.3f" % (
                corpus["launcher"]["child_start"] / corpus["floor"]["child_start"]))
        if "pack_seconds" in corpus:
            say("  pack: %.2f s, payload %d bytes   $ %s" % (
                corpus["pack_seconds"], corpus["payload_bytes"], corpus["pack_command"]))
        for command in corpus.get("pack_commands", []):
            say("  cached-mode pack   $ " + command)
        if "tar_zstd_seconds" in corpus:
            say("  tar|zstd: %.2f s, %d bytes   $ %s" % (
                corpus["tar_zstd_seconds"], corpus["tar_zstd_bytes"], corpus["tar_zstd_command"]))
    with open(os.path.join(out, "results.md"), "w") as f:
        f.write(table(results))
    if any(c[kind].get("child_start") for c in results["corpora"] for kind in kinds_of(results)):
        with open(os.path.join(out, "chart.svg"), "w") as f:
            f.write(chart(results))
    with open(os.path.join(out, "report.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def table(results):
    rows = ["| corpus | files | size | payload | program | to child start | clean-up | total |"
            " peak working set | peak pagefile |",
            "|---|---:|---:|---:|---|---:|---:|---:|---:|---:|"]
    for c in results["corpora"]:
        for kind in kinds_of(results):
            r = c[kind]
            rows.append("| %s | %d | %.1f MB | %.1f MB | %s | %s | %s | %s | %s | %s |" % (
                c["name"], c["files"], c["bytes"] / 1e6, (c.get("payload_bytes") or 0) / 1e6,
                kind, ms(r.get("child_start")), ms(r.get("cleanup")), ms(r.get("total")),
                mib(r.get("peak_working_set")), mib(r.get("peak_pagefile"))))
    rows.append("")
    rows.append("| corpus | `kestav-onefile pack` | its payload (bytes) | `tar c \\| zstd -19 --long=27 -T0` | its size (bytes) |")
    rows.append("|---|---:|---:|---:|---:|")
    for c in results["corpora"]:
        if "tar_zstd_seconds" in c:
            rows.append("| %s | %s | %s | %.2f s | %d |" % (
                c["name"], "%.2f s" % c["pack_seconds"] if "pack_seconds" in c else "n/a",
                c.get("payload_bytes") if "pack_seconds" in c else "n/a",
                c["tar_zstd_seconds"], c["tar_zstd_bytes"]))
    return "\n".join(rows) + "\n"


def chart(results):
    """Two panels, time to child start and total time against payload size
    (uncompressed, logarithmic axis), launcher and floor side by side."""
    import math
    corpora = [c for c in results["corpora"]]
    width, height, pad = 460, 320, 60
    colours = {kind: colour for kind, colour in (
        ("launcher", "#c0392b"), ("floor", "#2471a3"), ("launcher-unaligned", "#c0392b"),
        ("floor-unaligned", "#2471a3"), (BEFORE, "#7d3c98"), (CACHED, "#e67e22"),
        (BEFORE_CACHED, "#7d3c98")) if kind in kinds_of(results)}
    sizes = [c["bytes"] / 1e6 for c in corpora]
    lo, hi = math.log10(min(sizes) / 2), math.log10(max(sizes) * 2)
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
             'font-family="sans-serif" font-size="12">' % (2 * width, height + 30),
             '<rect width="100%" height="100%" fill="white"/>']
    for panel, (figure, title) in enumerate((("child_start", "time to child start"),
                                             ("total", "total launch to exit"))):
        x0 = panel * width
        values = [c[k].get(figure) or 0 for c in corpora for k in kinds_of(results)]
        top = max(values + [0.001]) * 1.15
        def px(size):
            return x0 + pad + (math.log10(size) - lo) / (hi - lo) * (width - 1.5 * pad)
        def py(value):
            return height - pad + 20 - value / top * (height - 1.5 * pad)
        parts.append('<text x="%d" y="20" font-weight="bold">%s (s)</text>' % (x0 + pad, title))
        parts.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (
            x0 + pad, py(0), x0 + width - pad / 2, py(0)))
        parts.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="black"/>' % (
            x0 + pad, py(0), x0 + pad, py(top)))
        for i in range(5):
            v = top * i / 4
            parts.append('<text x="%d" y="%d" text-anchor="end">%.2f</text>' % (
                x0 + pad - 4, py(v) + 4, v))
            parts.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="#ddd"/>' % (
                x0 + pad, py(v), x0 + width - pad / 2, py(v)))
        for c in corpora:
            parts.append('<text x="%d" y="%d" text-anchor="middle">%s, %.0f MB</text>' % (
                px(c["bytes"] / 1e6), py(0) + 16, c["name"], c["bytes"] / 1e6))
        for kind, colour in colours.items():
            points = [(px(c["bytes"] / 1e6), py(c[kind].get(figure) or 0)) for c in corpora]
            dash = ' stroke-dasharray="6,4"' if kind.endswith("unaligned") else ""
            parts.append('<polyline fill="none" stroke="%s" stroke-width="2"%s points="%s"/>' % (
                colour, dash, " ".join("%.1f,%.1f" % p for p in points)))
            for p in points:
                parts.append('<circle cx="%.1f" cy="%.1f" r="3.5" fill="%s"/>' % (p[0], p[1], colour))
        parts.append('<text x="%d" y="%d" text-anchor="middle">payload size (uncompressed, log scale)'
                     '</text>' % (x0 + width / 2, height + 20))
    for i, (kind, colour) in enumerate(colours.items()):
        dash = ' stroke-dasharray="6,4"' if kind.endswith("unaligned") else ""
        y = 34 + 16 * i
        parts.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"%s/>' % (
            pad + 12, y, pad + 36, y, colour, dash))
        parts.append('<text x="%d" y="%d">%s</text>' % (pad + 42, y + 4, kind))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    parser = argparse.ArgumentParser(description="kestav-onefile bench")
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--out", default=None)
    parser.add_argument("--packer", default=None)
    parser.add_argument("--cache", default=None,
                        help="where corpora and packer-less payloads are kept (default: OUT)")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--quick", action="store_true")
    mode.add_argument("--smoke", action="store_true")
    mode.add_argument("--memory-only", action="store_true")
    parser.add_argument("--before-stub", default=None,
                        help="an older build's stub, measured as " + BEFORE)
    parser.add_argument("--kinds", default=None, help="comma-separated subset of " + ",".join(KINDS))
    parser.add_argument("--cached", action="store_true",
                        help="also the cached mode's first launch")
    parser.add_argument("--runs", type=int, default=None)
    parser.add_argument("--corpora", default=None, help="comma-separated subset")
    parser.add_argument("--report-only", action="store_true",
                        help="render OUT/results.json again, without running anything")
    args = parser.parse_args()
    if args.out is None:
        args.out = os.path.join(args.build, "bench")
    if args.report_only:
        report(json.load(open(os.path.join(args.out, "results.json"))), args.out)
        return 0
    if args.smoke:
        plan = {"small": 2}
    elif args.quick:
        plan = {"small": 2, "large": 2}
    elif args.memory_only:
        plan = {"large": 2, "huge": 2, "incompressible": 2}
    else:
        plan = {"small": 7, "large": 7, "huge": 3, "incompressible": 3}
    if args.corpora:
        plan = {name: plan.get(name, 7) for name in args.corpora.split(",")}
    if args.runs:
        plan = {name: args.runs for name in plan}
    bench = Bench(args)
    env = dict(os.environ, WINEPREFIX=os.path.join(bench.build, "wineprefix"))
    if not args.smoke:
        subprocess.run(["/usr/lib/wine/wineserver", "-p"], env=env)  # warm and kept warm
    results = {"machine": machine(), "mode": "smoke" if args.smoke else
               "quick" if args.quick else "memory" if args.memory_only else "full",
               "kinds": bench.kinds, "corpora": []}
    try:
        for name, runs in plan.items():
            root, files, size, digest = bench.corpus(name)
            corpus = {"name": name, "files": files, "bytes": size}
            programs = bench.executables(name, root, digest, corpus)
            if name in ("small", "large") and not args.memory_only:
                bench.tar_zstd(name, root, corpus)
            memory_runs = 1 if args.smoke or args.quick else 2
            counts = {kind: runs if kind in ("launcher", "floor", BEFORE, CACHED, BEFORE_CACHED)
                      else min(runs, 2)
                      for kind in bench.kinds}
            if args.memory_only:
                memory_runs, counts = runs, {kind: 0 for kind in bench.kinds}
            corpus.update(bench.measure(programs, counts, memory_runs))
            for directory in bench.installed.values():
                shutil.rmtree(directory, ignore_errors=True)
            results["corpora"].append(corpus)
            shutil.rmtree(os.path.join(bench.out, "tmp"), ignore_errors=True)
            os.makedirs(os.path.join(bench.out, "tmp"))
    finally:
        if not args.smoke:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env)
    results["machine"]["load_end"] = load_average()
    with open(os.path.join(bench.out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    log("machine: %(nproc)s processors, %(memory_mib)s MiB, %(cpu)s, %(wine)s, %(date)s, "
        "load average %(load_start)s at the start, %(load_end)s at the end" % results["machine"])
    report(results, bench.out)
    figures = ("peak_working_set",) if args.memory_only else (
        "child_start", "cleanup", "total", "peak_working_set")
    missing = [(c["name"], kind, figure) for c in results["corpora"]
               for kind in bench.kinds for figure in figures
               if c[kind].get(figure) is None]
    wrong = [(c["name"], kind) for c in results["corpora"] for kind in bench.kinds
             if c[kind]["exit_codes"] != [0] or c[kind]["left_behind"]]
    for item in missing:
        log("MISSING: %s %s %s" % item)
    for item in wrong:
        log("FAILED RUNS (exit code or files left behind): %s %s" % item)
    log("results: %s, chart: %s" % (os.path.join(bench.out, "results.md"),
                                    os.path.join(bench.out, "chart.svg")))
    return 1 if missing or wrong else 0


if __name__ == "__main__":
    sys.exit(main())
