#!/usr/bin/env python3
"""The splash window of pack --splash, seen on a real display: a first start whose
child has not started 400 ms after the launch began shows a borderless window in the
middle of the screen with the image (the screen read back from Xvfb's frame buffer, its
dominant colour there the image's), in the temporary and in the cached mode, and the
window is gone once the child's own window is up, while that window still shows; a
start whose child runs at once (a small payload, a warm cached start) never shows it,
and neither does a launcher packed without --splash, which never connects to the
display at all (no window driver among its modules, as the child reports them).

Runs on an Xvfb display of its own in a Wine prefix of its own, as report_box_tests.py
does, with the frame buffer in a file (Xvfb -fbdir). Skipped, exit status 77, where
Xvfb or xdotool is not installed."""
import argparse
import collections
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
from bitmap_files import write_bitmap  # noqa: E402
from driver_report import driver_fields  # noqa: E402
from windows_paths import windows_path  # noqa: E402
from x_display import prefix_on_display, start_xvfb, x_windows_named  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--tool", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--driver", required=True)
parser.add_argument("--window-app", required=True)
parser.add_argument("--wineserver", required=True)
ARGS = parser.parse_args()

SPLASH_TITLE = "kestav-onefile splash"
APP_TITLE = "window app"
SCREEN = (1024, 768)
IMAGE = (240, 120)
COLOUR = (200, 30, 40)  # the image's colour (r, g, b)
APP_KEEPS_MS = 4000
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def dominant_colour(fbdir, box):
    """The most frequent (r, g, b) in `box` (left, top, width, height) of the screen,
    read from the XWD image that Xvfb keeps of it."""
    with open(os.path.join(fbdir, "Xvfb_screen0"), "rb") as f:
        data = f.read()
    fields = struct.unpack_from(">25I", data)
    header_size, bits_per_pixel, bytes_per_line, colours = fields[0], fields[11], fields[12], fields[19]
    assert bits_per_pixel == 32, bits_per_pixel
    pixels = header_size + colours * 12
    left, top, width, height = box
    counts = collections.Counter()
    for y in range(top, top + height):
        row = pixels + y * bytes_per_line
        for x in range(left, left + width, 4):
            b, g, r = data[row + 4 * x:row + 4 * x + 3]
            counts[(r, g, b)] += 1
    return counts.most_common(1)[0][0]


def application(folder, large):
    """window_app.exe alone, or with about 150 MB in 3000 files more: a first start
    that takes seconds under Wine."""
    app = os.path.join(folder, "large" if large else "small")
    os.makedirs(os.path.join(app, "data"))
    shutil.copy(ARGS.window_app, os.path.join(app, "window_app.exe"))
    if large:
        with open(os.path.join(app, "data", "big.bin"), "wb") as f:
            f.write(os.urandom(144 << 20))
        for i in range(3000):
            with open(os.path.join(app, "data", "f%04d.bin" % i), "wb") as f:
                f.write(os.urandom(2000))
    return app


def packed(folder, app, name, *options):
    exe = os.path.join(folder, name)
    result = subprocess.run([ARGS.tool, "pack", app, "-o", exe, "--quiet", "--fast", "--windows"] + list(options),
                            capture_output=True, text=True)
    check(result.returncode == 0, "pack %s: %s" % (name, result.stderr.strip()))
    return exe


class Run:
    """One launch, watched on the display every 50 ms until it ends: when the splash
    and the child's window were first seen, whether the splash was gone while the
    child's window still showed, the image's colour where the splash lies."""

    def __init__(self, env, display, fbdir, exe, keeps_ms=APP_KEEPS_MS, hidden=False):
        self.report = os.path.join(os.path.dirname(exe), "modules.txt")
        end_mark = os.path.join(os.path.dirname(exe), "ended.mark")
        for path in (self.report, end_mark):
            if os.path.exists(path):
                os.remove(path)
        env = dict(env, WINDOW_APP_REPORT=windows_path(self.report), WINDOW_APP_END_MARK=windows_path(end_mark),
                   WINDOW_APP_HIDDEN="1" if hidden else "0")
        started = time.monotonic()
        launch = subprocess.Popen([ARGS.wine_run, ARGS.driver, "--timeout-ms", "120000", exe,
                                   "window_app.exe %d" % keeps_ms], env=env, stdout=subprocess.PIPE, text=True)
        self.splash_at = self.app_at = self.colour = None
        self.gone_while_app_up = False
        self.gone_while_child_runs = False  # seen, then gone before the child's end
        box = ((SCREEN[0] - IMAGE[0]) // 2, (SCREEN[1] - IMAGE[1]) // 2, IMAGE[0], IMAGE[1] - 10)
        while launch.poll() is None:
            splash, app = x_windows_named(display, SPLASH_TITLE, visible_only=True), x_windows_named(display, APP_TITLE, visible_only=True)
            now = time.monotonic() - started
            if splash and self.splash_at is None:
                self.splash_at = now
                self.colour = dominant_colour(fbdir, box)
            if not splash and self.splash_at is not None and os.path.exists(self.report) and \
                    not os.path.exists(end_mark):
                self.gone_while_child_runs = True
            if app:
                if self.app_at is None:
                    self.app_at = now
                if not splash:
                    self.gone_while_app_up = True
            time.sleep(0.05)
        self.fields = driver_fields(launch.communicate()[0])
        with open(self.report) as f:
            self.modules = f.read().split()
        print("     (%s: splash seen at %s s, the child's window at %s s after the driver's start)" %
              (os.path.basename(exe), self.splash_at and round(self.splash_at, 2), self.app_at and round(self.app_at, 2)))


def main():
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        print("SKIP: Xvfb or xdotool is not installed (scripts/install-deps.sh installs xvfb and xdotool)")
        return 77
    folder = tempfile.mkdtemp(prefix="kestav-splash-")
    fbdir = os.path.join(folder, "screen")
    os.makedirs(fbdir)
    xvfb, display = start_xvfb(fbdir, SCREEN)
    try:
        splash = os.path.join(folder, "splash.bmp")
        write_bitmap(splash, IMAGE[0], IMAGE[1], 24, COLOUR)
        large, small = application(folder, True), application(folder, False)
        temporary = packed(folder, large, "temporary.exe", "--splash", splash)
        cached = packed(folder, large, "cached.exe", "--splash", splash, "--cache")
        quick = packed(folder, small, "quick.exe", "--splash", splash)
        plain = packed(folder, large, "plain.exe")
        env = prefix_on_display(ARGS.wine_run, folder, display)

        for mode, exe in (("temporary", temporary), ("cached, first start", cached)):
            run = Run(env, display, fbdir, exe)
            check(run.fields.get("exit-code") == "0", "%s: the child's status: %r" % (mode, run.fields))
            check(run.splash_at is not None and (run.app_at is None or run.splash_at < run.app_at),
                  "%s: a long first start shows the splash before the child's window" % mode)
            check(run.colour == COLOUR, "%s: the middle of the screen shows the image's colour %r: %r" %
                  (mode, COLOUR, run.colour))
            check(run.app_at is not None and run.gone_while_app_up,
                  "%s: the splash is gone while the child's window is up" % mode)
            check("winex11.drv" in run.modules, "%s: the launcher connected to the display: %r" % (mode, run.modules))

        # A child that never shows a window: the splash goes 10 s after its start,
        # while it still runs (14 s).
        run = Run(env, display, fbdir, temporary, keeps_ms=14000, hidden=True)
        check(run.fields.get("exit-code") == "0" and run.app_at is None,
              "a child without a window: it ran and showed none: %r" % run.fields)
        check(run.splash_at is not None and run.gone_while_child_runs,
              "a child without a window: the splash is shown, and gone while the child still runs")

        for what, exe in (("a warm cached start", cached), ("a small payload", quick), ("without --splash", plain)):
            run = Run(env, display, fbdir, exe)
            check(run.fields.get("exit-code") == "0" and run.app_at is not None,
                  "%s: the child ran and showed its window: %r" % (what, run.fields))
            check(run.splash_at is None, "%s: no splash window" % what)
            check("winex11.drv" not in run.modules,
                  "%s: the launcher never connected to the display: %r" % (what, run.modules))
            if what == "a warm cached start":
                check("user32.dll" not in run.modules and "gdi32.dll" not in run.modules,
                      "%s: neither user32 nor gdi32 loaded: %r" % (what, run.modules))
    finally:
        subprocess.run([ARGS.wineserver, "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(folder, "wineprefix")),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


sys.exit(main())
