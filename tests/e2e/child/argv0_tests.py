#!/usr/bin/env python3
"""pack --argv0 child end to end: a probe packed by the real packer, run under
Wine through driver.exe with raw command lines, reports its argv[0] and
GetCommandLineW: its own path as the program-name token, in double quotes,
and every unit after the launcher's token as it was, in the temporary and
the cached mode. A program that opens a file beside argv[0] runs packed
only with it; without it the command line is the launcher's, unchanged."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
import payload_format  # noqa: E402
from cache_dirs import cached_digest  # noqa: E402
from driver_report import driver_fields  # noqa: E402
from e2e_common import launcher_arguments  # noqa: E402
from windows_paths import cache_root, windows_path  # noqa: E402

ARGS = launcher_arguments()
failures = []
scratch = tempfile.mkdtemp(prefix="kestav-argv0-")


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def report_fields(path):
    """The probe's report: {key: value}, its %-escapes undone."""
    fields = {}
    if not os.path.exists(path):
        return fields
    for line in open(path, "rb").read().decode("utf-8").split("\n"):
        if "=" in line:
            key, value = line.split("=", 1)
            fields[key] = value.replace("%0A", "\n").replace("%0D", "\r").replace("%25", "%")
    return fields


NAME = "argv0probe%d" % os.getpid()
app = os.path.join(scratch, "app")
os.makedirs(app)
shutil.copy(ARGS.probe, os.path.join(app, NAME + ".exe"))
# The file that the program looks for beside argv[0], as initdb looks for postgres.exe.
open(os.path.join(app, "sibling.dat"), "wb").write(b"beside")


def pack(label, *options):
    exe = os.path.join(scratch, label, NAME + ".exe")
    os.makedirs(os.path.dirname(exe))
    result = subprocess.run([ARGS.tool, "pack", app, "-o", exe, "--quiet", "--level", "3"] + list(options),
                            capture_output=True, text=True)
    check(result.returncode == 0, "pack " + " ".join(options) + ": " + result.stderr.strip())
    return exe


def launch(exe, command_line, settings=()):
    """(exit code read on the Windows side, the probe's report)."""
    work = tempfile.mkdtemp(dir=scratch)
    line_file, report = os.path.join(work, "line.txt"), os.path.join(work, "report.txt")
    temp = os.path.join(work, "temp")
    os.makedirs(temp)
    open(line_file, "wb").write(command_line.encode("utf-8"))
    command = [ARGS.wine_run, ARGS.driver, "--stdout", os.path.join(work, "out"), "--stderr",
               os.path.join(work, "err"), "--set", "PROBE_REPORT=" + windows_path(report),
               "--set", "TMP=" + windows_path(temp), "--set", "TEMP=" + windows_path(temp),
               "--command-line-file", line_file]
    for setting in settings:
        command += ["--set", setting]
    result = subprocess.run(command + [exe], capture_output=True, text=True)
    code = int(driver_fields(result.stdout).get("exit-code", "-1"))
    messages = open(os.path.join(work, "out"), "rb").read() + open(os.path.join(work, "err"), "rb").read()
    return code, report_fields(report), messages.decode("utf-8", "replace")


# (what, the launcher's command line, what follows its program-name token).
# Where text follows the closing quote of a quoted token at once, the
# child's runtime reads it as part of its argv[0] (the C runtime's rule for
# argv[0] differs there from CommandLineToArgvW's): only the command line is
# compared then.
LINES = [
    ("plain arguments", "app.exe first second", " first second"),
    ("a quoted name and quoted arguments", '"Z:\\some where\\app.exe" "quoted arg" x "" y',
     ' "quoted arg" x "" y'),
    ("tabs", "app.exe\tone\t\"two three\"\t", "\tone\t\"two three\"\t"),
    ("an empty first token", '"" a  b', " a  b"),
    ("trailing spaces", "app.exe last   ", " last   "),
    ("a quoted name with text after its quote", '"app.exe"tail more', "tail more"),
    ("backslashes and quotes after the name", 'app.exe \\"x\\" "a\\\\" \\\\', ' \\"x\\" "a\\\\" \\\\'),
    ("no arguments", "app.exe", ""),
]

temporary = pack("temporary", "--argv0", "child")
cached = pack("cached", "--argv0", "child", "--cache")
plain = pack("plain")
cache = os.path.join(cache_root(ARGS.wine_run), NAME + "-" + cached_digest(ARGS.tool, cached))

for mode, exe in (("temporary", temporary), ("cached", cached)):
    listing = subprocess.run([ARGS.tool, "list", exe], capture_output=True, text=True).stdout
    check("\nargv0: child (the child's own path is its program name)\n" in listing,
          mode + ": list shows the setting")
    for what, line, rest in LINES:
        code, fields, messages = launch(exe, line)
        module = fields.get("module", "")
        check(code == 0 and module.lower().endswith("\\" + NAME.lower() + ".exe"),
              "%s, %s: the probe ran from its own directory (%d %r %s)" % (mode, what, code, module, messages))
        if rest[:1] in ("", " ", "\t"):
            check(fields.get("argv0") == module, "%s, %s: argv[0] is its own path (%r)"
                  % (mode, what, fields.get("argv0")))
        check(fields.get("command-line") == '"' + module + '"' + rest,
              "%s, %s: the rest unit for unit (%r)" % (mode, what, fields.get("command-line")))
        check(fields.get("binary") == windows_path(exe), "%s, %s: KESTAV_ONEFILE_BINARY names the packed executable"
              % (mode, what))
    if mode == "cached":
        check(module.lower().startswith("c:\\users\\"), "cached: the probe ran from its cache directory")
    code, fields, _ = launch(exe, "app.exe x", ["PROBE_BESIDE_ARGV0=sibling.dat"])
    check(code == 0 and fields.get("beside-argv0") == "1", mode + ": a file beside argv[0] is found (%d)" % code)

# A stub that knows only version 1 of the mode record refuses the version 2
# record of either mode by the rule it applies to every version it does not
# know; here the record's version is raised to one that this launcher does
# not know, and the same rule refuses it, with the same message.
for mode, exe in (("temporary", temporary), ("cached", cached)):
    later = os.path.join(os.path.dirname(exe), "later.exe")
    shutil.copy(exe, later)
    offset, _ = payload_format.resource_span(later, payload_format.CACHE_MODE_RESOURCE_ID)
    with open(later, "r+b") as f:
        f.seek(offset + 4)
        f.write(struct.pack("<H", 3))
    code, fields, messages = launch(later, "app.exe x")
    check(code == 2 and messages == "Error, couldn't read the cache mode record.\r\n" and not fields,
          "%s: a record of a later version is refused with the existing message (%d %r)" % (mode, code, messages))

# Without the setting the command line stays the launcher's, and the file
# beside argv[0] (the packed executable) is not there.
for what, line, rest in LINES[:3]:
    code, fields, _ = launch(plain, line)
    check(fields.get("command-line") == line, "default, %s: the launcher's command line (%r)"
          % (what, fields.get("command-line")))
code, fields, _ = launch(plain, "app.exe x", ["PROBE_BESIDE_ARGV0=sibling.dat"])
check(code == 3 and fields.get("beside-argv0") == "0", "default: no file beside argv[0] (%d)" % code)
listing = subprocess.run([ARGS.tool, "list", plain], capture_output=True, text=True).stdout
check("argv0:" not in listing and "mode:" not in listing, "default: no mode line")

shutil.rmtree(cache, ignore_errors=True)
shutil.rmtree(scratch, ignore_errors=True)
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
