#!/usr/bin/env python3
"""A failure that nobody could read otherwise is shown in a message box: a
GUI launcher with a damaged payload, started with no standard handles (as
Explorer starts a double-clicked program), shows a box titled with its file
name whose text is the report and, below it, a line that tells the user the
file is damaged and must be got again; started with its standard handles
connected, it shows none, writes the report alone there byte for byte and
ends at once. Both end with status 2.

Runs a real window on an Xvfb display of its own (found free by Xvfb
itself), in a Wine prefix of its own: Wine's desktop process, which every
window of a prefix goes through, keeps the display it was started with, so
the build's shared prefix, whose desktop other tests start without any,
cannot show one. The box is seen on the X side with xdotool and read and
closed on the Windows side by box_reader.exe. Skipped, exit status 77,
where Xvfb or xdotool is not installed."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
import payload_format  # noqa: E402
from driver_report import driver_fields  # noqa: E402
from windows_paths import windows_path  # noqa: E402
from x_display import prefix_on_display, start_xvfb, x_windows_named  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--tool", required=True)
parser.add_argument("--wine-run", required=True)
parser.add_argument("--driver", required=True)
parser.add_argument("--box-reader", required=True)
parser.add_argument("--probe", required=True)
parser.add_argument("--wineserver", required=True)
ARGS = parser.parse_args()

REPORT = "Error, couldn't decode attached data."
# What the box adds below a decoding failure, for a person: never on a stream.
ADVICE = "This file is damaged or incomplete. Please download or copy it again."
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def damaged_launcher(folder):
    """probe.exe packed into a GUI launcher whose frame's magic number is
    overwritten: the decoding fails at once."""
    app = os.path.join(folder, "app")
    os.makedirs(app)
    shutil.copy(ARGS.probe, os.path.join(app, "app.exe"))
    exe = os.path.join(folder, "damaged app.exe")
    result = subprocess.run([ARGS.tool, "pack", app, "-o", exe, "--quiet", "--level", "3", "--windows"],
                            capture_output=True, text=True)
    check(result.returncode == 0, "pack: " + result.stderr.strip())
    payload_format.damage_frame_magic(exe)
    return exe


def main():
    if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
        print("SKIP: Xvfb or xdotool is not installed (scripts/install-deps.sh installs xvfb and xdotool)")
        return 77
    folder = tempfile.mkdtemp(prefix="kestav-report-box-")
    xvfb, display = start_xvfb()
    try:
        exe = damaged_launcher(folder)
        title = os.path.basename(exe)
        windows_exe = windows_path(exe)
        env = prefix_on_display(ARGS.wine_run, folder, display)

        # No standard handles: the box, with the report and the advice as its text.
        launch = subprocess.Popen([ARGS.wine_run, ARGS.driver, "--no-std-handles", "--timeout-ms", "60000",
                                   exe, "app.exe"], env=env, stdout=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 30
        seen = []
        while not seen and time.monotonic() < deadline and launch.poll() is None:
            seen = x_windows_named(display, title)
            time.sleep(0.2)
        check(len(seen) >= 1, "started with no standard handles: an X window titled %r is on the display" % title)
        read = subprocess.run([ARGS.wine_run, ARGS.box_reader, title, "10000"], env=env, capture_output=True,
                              text=True).stdout.strip()
        text = bytes.fromhex(read[4:]).decode("utf-8") if read.startswith("box ") else None
        check(text == REPORT + "\n\n" + ADVICE + "\n",
              "its text is the report, an empty line and what to do, line breaks included: %r" % text)
        fields = driver_fields(launch.communicate(timeout=60)[0])
        check(fields.get("exit-code") == "2", "once the box is closed the launcher ends with status 2: %r" % fields)

        # With standard handles: the report on standard output, no box.
        out = os.path.join(folder, "out.bin")
        # A box that nobody closes would hold the launcher until the driver's
        # time-out ends it with another code.
        result = subprocess.run([ARGS.wine_run, ARGS.driver, "--stdout", out, "--timeout-ms", "30000", exe,
                                 "app.exe"], env=env, capture_output=True, text=True, timeout=90)
        fields = driver_fields(result.stdout)
        check(fields.get("exit-code") == "2",
              "started with its standard handles: it ends at once with status 2: %r" % fields)
        check(open(out, "rb").read() == (REPORT + "\r\n").encode(),
              "the report on standard output byte for byte: %r" % open(out, "rb").read())
        read = subprocess.run([ARGS.wine_run, ARGS.box_reader, title, "1000"], env=env, capture_output=True,
                              text=True).stdout.strip()
        check(read == "no-box" and x_windows_named(display, title) == [], "and no box: %r" % read)
    finally:
        subprocess.run([ARGS.wineserver, "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(folder, "wineprefix")),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


sys.exit(main())
