#!/usr/bin/env python3
"""The clean-up deletes its own tree and nothing else, however deep the tree.

Applications whose folders lie about 230 and 900 characters below the target
directory (an npm tree is often deeper than the 260 characters of MAX_PATH
once the temporary directory is before it) are packed by the real packer and
run under Wine through driver.exe, from a working directory that holds files
of its own, with a folder beside the target directory in the same temporary
folder: in the temporary mode (a plain run, a read-only file and directory
left by the program, a console event while it runs) and in the cached mode
(install, an update at the same path, a repair of a damaged directory, a
half-deleted ".old-" sibling from before). Each time the program runs with
its exit code, the tree is gone, no ".old-" or ".partial-" sibling stays,
and the working directory and the folder beside are byte for byte as
before."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "harness"))
from driver_report import driver_exit_code, ended_by_itself, read_driver_result  # noqa: E402
from cache_dirs import cache_siblings, cached_digest, remove_cache_dirs  # noqa: E402
from e2e_common import launcher_arguments, tree_files  # noqa: E402
from windows_paths import cache_root, windows_path  # noqa: E402

ARGS = launcher_arguments()

CODE = 0x7A5B3C1D
CACHE_ROOT = cache_root(ARGS.wine_run)
failures = []
scratch = tempfile.mkdtemp(prefix="kestav-deep-")
# The temporary folder at a depth like the usual one below a user's profile.
TEMP = os.path.join(scratch, "users", "someone", "AppData", "Local", "Temp")
WORK = os.path.join(scratch, "work")


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def deep_app(name, depth_units, extra=b""):
    """probe.exe as NAME.exe and a tree of folders down to `depth_units`
    characters, with files at the bottom and on the way."""
    folder = tempfile.mkdtemp(prefix="app-", dir=scratch)
    shutil.copy(ARGS.probe, os.path.join(folder, name + ".exe"))
    relative = "node_modules"
    level = 0
    while len(relative) < depth_units:
        relative = os.path.join(relative, "pkg%02d-abcdefghijkl" % level)
        os.makedirs(os.path.join(folder, relative))
        with open(os.path.join(folder, relative, "package.json"), "wb") as f:
            f.write(b'{"name": "pkg%02d"}\n' % level + extra)
        level += 1
    with open(os.path.join(folder, relative, "index.js"), "wb") as f:
        f.write(b"module.exports = 42;\n")
    return folder


def pack(folder, name, exe, *options):
    result = subprocess.run([ARGS.tool, "pack", folder, "-o", exe, "--quiet", "--level", "3", "--main",
                             name + ".exe"] + list(options), capture_output=True, text=True)
    check(result.returncode == 0, "pack %s: %s" % (os.path.basename(exe), result.stderr.strip()))
    return exe


def prepare_outside():
    """The working directory and the folder beside the target directory,
    each with files of its own; returns their snapshot."""
    for folder in (WORK, TEMP):
        shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(WORK, "docs"))
    with open(os.path.join(WORK, "report.docx"), "wb") as f:
        f.write(b"the user's report\n" * 100)
    with open(os.path.join(WORK, "docs", "notes.txt"), "wb") as f:
        f.write(b"notes\n")
    os.makedirs(os.path.join(TEMP, "beside", "inner"))
    with open(os.path.join(TEMP, "beside", "inner", "keep.txt"), "wb") as f:
        f.write(b"another program's file\n")
    return outside()


def outside():
    return tree_files(WORK), tree_files(os.path.join(TEMP, "beside"))


def driver_command(exe, result_file, extra=()):
    return [ARGS.wine_run, ARGS.driver, "--result", result_file, "--cwd", windows_path(WORK),
            "--set", "TMP=" + windows_path(TEMP), "--set", "TEMP=" + windows_path(TEMP),
            "--set", "PROBE_EXIT_CODE=%d" % CODE] + list(extra) + [exe, "app.exe"]


def launch(exe, extra=()):
    """Runs `exe` through the driver from the working directory; its exit
    code as read on the Windows side."""
    result_file = os.path.join(scratch, "result.txt")
    subprocess.run(driver_command(exe, result_file, extra), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return driver_exit_code(read_driver_result(result_file))


def left_in_temp():
    return sorted(n for n in os.listdir(TEMP) if n != "beside")


def check_untouched(before, what):
    check(outside() == before, what + ": the working directory and the folder beside stay byte for byte")


# ---- the temporary mode ----------------------------------------------------

def case_temporary_mode():
    for depth in (230, 900):
        name = "deep%d" % depth
        exe = pack(deep_app(name, depth), name, os.path.join(scratch, name + ".exe"))
        before = prepare_outside()
        check(launch(exe) == CODE, "%d characters deep: the program runs with its exit code" % depth)
        check(left_in_temp() == [], "%d characters deep: the tree is gone (%s)" % (depth, left_in_temp()))
        check_untouched(before, "%d characters deep" % depth)


def make_read_only_when_running():
    """A thread that, once the program runs, makes a file and a directory
    of the tree read-only, as a program may leave them."""
    def mark():
        for _ in range(400):
            found = [n for n in os.listdir(TEMP) if n.startswith("onefile_")] if os.path.isdir(TEMP) else []
            if found:
                tree = os.path.join(TEMP, found[0], "node_modules", "pkg00-abcdefghijkl")
                if os.path.exists(os.path.join(tree, "package.json")):
                    time.sleep(0.2)
                    os.chmod(os.path.join(tree, "package.json"), stat.S_IRUSR)
                    os.chmod(os.path.join(tree, "pkg01-abcdefghijkl"), stat.S_IRUSR | stat.S_IXUSR)
                    return
            time.sleep(0.02)
    thread = threading.Thread(target=mark)
    thread.start()
    return thread


def case_read_only_left_by_the_program():
    exe = pack(deep_app("deepro", 300), "deepro", os.path.join(scratch, "deepro.exe"))
    before = prepare_outside()
    thread = make_read_only_when_running()
    status = launch(exe, ["--set", "PROBE_SLEEP_MS=1500"])
    thread.join()
    check(status == CODE, "read-only entries: the program runs with its exit code")
    check(left_in_temp() == [], "read-only entries: the tree is gone (%s)" % left_in_temp())
    check_untouched(before, "read-only entries")


def case_console_event():
    exe = pack(deep_app("deepctrl", 900), "deepctrl", os.path.join(scratch, "deepctrl.exe"))
    before = prepare_outside()
    result_file = os.path.join(scratch, "ctrl-result.txt")
    command = driver_command(exe, result_file, ["--set", "PROBE_SLEEP_MS=20000", "--ctrl-event", "0",
                                                "--ctrl-delay-ms", "1500"])
    inner = " ".join("'%s'" % word for word in command)
    subprocess.run(["script", "-qec", inner + " >/dev/null 2>&1", "/dev/null"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = read_driver_result(result_file)
    check(ended_by_itself(text), "a console event ends the launch: " + text.strip())
    check(left_in_temp() == [], "a console event: the tree is gone (%s)" % left_in_temp())
    check_untouched(before, "a console event")


# ---- the cached mode -------------------------------------------------------

def cache_entries(name):
    return cache_siblings(CACHE_ROOT, name)


def digest_of(exe):
    return cached_digest(ARGS.tool, exe)


def remove_cache(name):
    remove_cache_dirs(CACHE_ROOT, name)


def only_installed(name, exe, what):
    expected = [name + "-" + digest_of(exe)]
    check(cache_entries(name) == expected, "%s: only %s stays (%s)" % (what, expected[0], cache_entries(name)))


def case_cached_mode():
    name = "deepcache%d" % os.getpid()
    remove_cache(name)
    exe = os.path.join(scratch, name + ".exe")
    folder = deep_app(name, 900)
    pack(folder, name, exe, "--cache")
    before = prepare_outside()
    check(launch(exe) == CODE, "cached install: the program runs with its exit code")
    only_installed(name, exe, "cached install")
    cache = os.path.join(CACHE_ROOT, name + "-" + digest_of(exe))

    # An update at the same path: the old version's deep tree goes.
    pack(deep_app(name, 900, extra=b"v2"), name, exe, "--cache")
    check(launch(exe) == CODE, "cached update: the program runs with its exit code")
    only_installed(name, exe, "cached update")
    check(not os.path.exists(cache), "cached update: the old version's tree is gone")
    cache = os.path.join(CACHE_ROOT, name + "-" + digest_of(exe))

    # A damaged directory: a file of the deep tree is missing; it is moved
    # aside, replaced, and the damaged copy deleted.
    deepest = max((d for d, _, _ in os.walk(cache)), key=len)
    os.remove(os.path.join(deepest, "index.js"))
    check(launch(exe) == CODE, "cached repair: the program runs with its exit code")
    only_installed(name, exe, "cached repair")
    check(os.path.exists(os.path.join(deepest, "index.js")), "cached repair: the directory is whole again")

    # A half-deleted ".old-" sibling left by an earlier clean-up: the next
    # launch removes it, with nothing outside it touched.
    old = cache + ".old-4000000-1"
    shutil.copytree(cache, old)
    for directory, _, names in os.walk(old):
        for file in names[::2]:
            os.remove(os.path.join(directory, file))
    check(launch(exe) == CODE, "a stale .old- sibling: the program runs with its exit code")
    only_installed(name, exe, "a stale .old- sibling")
    check_untouched(before, "the cached mode")
    remove_cache(name)


CASES = [case_temporary_mode, case_read_only_left_by_the_program, case_console_event, case_cached_mode]
for case in CASES:
    print("--", case.__name__, flush=True)
    case()
for path, _, _ in os.walk(scratch):
    os.chmod(path, 0o755)
shutil.rmtree(scratch, ignore_errors=True)
print("%d failed" % len(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
