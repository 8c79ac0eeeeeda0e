#!/usr/bin/env python3
"""Packed programs under Wine: a console program packed into a console launcher, run in a
pseudo-terminal, shares the terminal's console (its output reaches the terminal, its exit
code comes back) and a Ctrl+C typed there reaches the launcher's console handler, which
gives the child its grace, ends it and deletes the target directory; packed programs with
a new icon, version information and execution level still run (through driver.exe, which
reads the full 32-bit exit code and the exact output on the Windows side).

Wine gives a program started from a terminal a console whatever its subsystem, so the
terminal tests pass for a GUI launcher too; the subsystem itself is checked in the
header (application_look_tests.py)."""
import os
import pty
import re
import select
import shutil
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import arguments, run, scratch  # noqa: E402
import icon_files  # noqa: E402
from driver_report import driver_exit_code  # noqa: E402
from windows_paths import windows_path  # noqa: E402

ARGS = None
# Generous bounds for a loaded machine; they only keep a broken run from hanging the suite.
WAIT_SECONDS = 120


def terminal_text(raw):
    """What a terminal shows of Wine's console output: cursor moves to the right as
    spaces, other control sequences and carriage returns dropped."""
    text = re.sub(rb"\x1b\[(\d+)C", lambda m: b" " * int(m.group(1)), raw)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text).replace(b"\r", b"")
    return text.decode("utf-8", "replace")


class Terminal:
    """A program under Wine with a pseudo-terminal as its controlling terminal and its
    standard handles."""

    def __init__(self, executable, *arguments):
        self.pid, self.primary = pty.fork()
        if self.pid == 0:
            os.execv(ARGS.wine_run, [ARGS.wine_run, executable] + list(arguments))
        self.raw = b""
        self.status = None

    def text(self):
        return terminal_text(self.raw)

    def read_until(self, done, seconds=WAIT_SECONDS):
        """Reads what the terminal shows until done(text) holds or the program has ended."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not done(self.text()):
            ready, _, _ = select.select([self.primary], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(self.primary, 4096)
                except OSError:
                    chunk = b""
                self.raw += chunk
                if not chunk and self.ended():
                    break
            elif self.ended():
                break
        return done(self.text())

    def ended(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status is not None

    def type(self, data):
        os.write(self.primary, data)

    def wait(self, seconds=WAIT_SECONDS):
        self.read_until(lambda _: self.ended(), seconds)
        self.read_until(lambda _: False, 0.5)  # what is still on its way
        return self.status

    def close(self):
        if not self.ended():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.primary)


def unix_path(windows_path):
    result = run([ARGS.wine_run, "winepath", "-u", windows_path])
    assert result.status == 0, result
    return result.stdout.strip()


class PackedPrograms(unittest.TestCase):
    def setUp(self):
        self.work = scratch()

    def tearDown(self):
        shutil.rmtree(self.work)

    def pack(self, name, *options):
        out = os.path.join(self.work, name + "-packed.exe")
        result = run([ARGS.tool, "pack", os.path.join(ARGS.apps, name), "-o", out, "--stub", ARGS.stub, "--fast"]
                     + list(options))
        self.assertEqual(result.status, 0, result)
        return out

    def drive(self, executable, command_line):
        out, err = os.path.join(self.work, "stdout.bin"), os.path.join(self.work, "stderr.bin")
        temp = os.path.join(self.work, "temp")
        os.makedirs(temp, exist_ok=True)
        windows_temp = windows_path(temp)
        result = run([ARGS.wine_run, ARGS.driver, "--stdout", out, "--stderr", err,
                      "--set", "TMP=" + windows_temp, "--set", "TEMP=" + windows_temp, executable, command_line])
        with open(out, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        return driver_exit_code(result.stdout), output, os.listdir(temp)

    def test_a_console_program_shares_the_terminal(self):
        terminal = Terminal(self.pack("console_tool"), "42", "through", "the", "terminal")
        try:
            status = terminal.wait()
            self.assertIn("console tool: 42 through the terminal\n", terminal.text())
            self.assertEqual(status, 42, terminal.text())
        finally:
            terminal.close()

    def test_ctrl_c_in_the_terminal_reaches_the_launchers_handler(self):
        terminal = Terminal(self.pack("console_tool"), "--wait")
        try:
            waiting = re.compile(r"console tool: waiting in (\S+)\n")
            self.assertTrue(terminal.read_until(lambda text: waiting.search(text)), terminal.text())
            target = unix_path(waiting.search(terminal.text()).group(1))
            self.assertTrue(os.path.basename(target).startswith("onefile_"), target)
            self.assertTrue(os.path.isdir(target), target)
            terminal.type(b"\x03")
            # The child claims the event and would wait for ever: only the
            # launcher's handler ends it (after its grace) and deletes the
            # directory; without the handler the launcher would end at once
            # and leave both behind.
            status = terminal.wait()
            self.assertIsNotNone(status, "the launcher did not end: " + terminal.text())
            self.assertIn("console tool: event 0\n", terminal.text())
            self.assertFalse(os.path.exists(target), "the target directory is left")
        finally:
            terminal.close()

    def test_programs_with_a_new_look_still_run(self):
        ico = os.path.join(self.work, "icon.ico")
        with open(ico, "wb") as f:
            f.write(icon_files.sample_ico(6, [16, 32, "256:png"]))
        cases = [
            ("console_tool", ["--icon", ico, "--version-info", "FileVersion=9.8.7.6",
                              "--execution-level", "requireAdministrator"],
             "tool.exe 0x89ABCDEF", 0x89ABCDEF, "console tool: 0x89ABCDEF\r\n"),  # msvcrt's text mode
            ("gui_app", [], "app.exe 7 days", 7, "gui app: 7 days\n"),
            ("plain_tool", ["--windows"], "plain.exe 3", 3, "console tool: 3\r\n"),
        ]
        for name, options, command_line, code, output in cases:
            with self.subTest(app=name):
                self.assertEqual(self.drive(self.pack(name, *options), command_line), (code, output, []))


if __name__ == "__main__":
    ARGS = arguments(["--apps", "--wine-run", "--driver"])
    unittest.main(argv=[sys.argv[0], "-v"])
