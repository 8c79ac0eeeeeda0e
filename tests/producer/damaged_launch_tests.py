#!/usr/bin/env python3
"""A damaged packed executable never starts its program. The example application with
an incompressible file (so that its frame has stored blocks, where a flipped byte still
decodes) is packed; one byte flipped in each region of the frame (the first block, a
stored block, the last block, the content checksum) must make the launcher under Wine,
through driver.exe, end with status 2 and "Error, couldn't decode attached data." on
standard output, with no output of the child and no process of it: the example prints
its greeting as the first thing it does.

One case goes beyond the packer's own output: a frame whose content goes on after the
end marker for more than the launcher's output window, with a wrong checksum at its end.
A launcher that stops decoding at the end marker starts the child there; it must decode
the frame to its end first.

    damaged_launch_tests.py --tool T --stub S --app A --checker C --wine-run W --driver D
"""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import damage  # noqa: E402
import e2e_common  # noqa: E402
from e2e_common import arguments, run, scratch  # noqa: E402

DECODE_ERROR = "Error, couldn't decode attached data."
GREETING = "Hello from greeting.dll"
ARGS = None


def drive(executable, work):
    """(exit code read on the Windows side, standard output, standard error)."""
    code, out, err = e2e_common.drive(ARGS, executable, "app.exe --exit 7", work)
    # The runtime writes text with Windows line ends.
    return code, out.replace("\r\n", "\n"), err.replace("\r\n", "\n")


class DamagedLaunch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = scratch()
        cls.app, cls.packed = damage.pack_example_with_noise(ARGS.tool, ARGS.stub, ARGS.app, cls.work, 400000, 11)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def refused(self, executable):
        code, out, err = drive(executable, self.work)
        self.assertEqual((code, out, err), (2, DECODE_ERROR + "\n", ""))

    def test_the_sound_executable_runs_its_program(self):
        code, out, _ = drive(self.packed, self.work)
        self.assertEqual(code, 7)
        self.assertIn(GREETING, out)

    def test_a_byte_flipped_in_any_region_is_refused_before_the_child_starts(self):
        for region, offset in damage.regions(self.packed).items():
            with self.subTest(region=region):
                self.refused(damage.flipped(self.packed, offset, os.path.join(self.work, "flipped.exe")))

    # The end marker comes more than a window before the frame's end, so only
    # a launcher that decodes the frame to its end sees the checksum.
    def test_a_wrong_checksum_after_content_that_goes_on_past_the_end_marker(self):
        stream = b""
        for name in ["hello.exe", "greeting.dll", "data\\message.txt"]:
            with open(os.path.join(self.app, *name.split("\\")), "rb") as f:
                data = f.read()
            stream += damage.entry(name, len(data), data)
        stream += b"\0\0" + damage.noise(3 * 131072, 12)  # the end marker, then more than a window
        frame = subprocess.run(["zstd", "-q", "-c", "-3", "--long=27", "--check"], input=stream,
                               stdout=subprocess.PIPE, check=True).stdout
        frame = frame[:-1] + bytes([frame[-1] ^ 0x10])  # the checksum's last byte
        resource = os.path.join(self.work, "after-end.bin")
        with open(resource, "wb") as f:
            f.write(damage.payload_format.wrap_frame(frame))
        executable = os.path.join(self.work, "after-end.exe")
        self.assertEqual(run([ARGS.tool, "attach", ARGS.stub, resource, "-o", executable]).status, 0)
        self.refused(executable)


if __name__ == "__main__":
    ARGS = arguments(["--wine-run", "--driver"])
    unittest.main(argv=[sys.argv[0], "-v"])
