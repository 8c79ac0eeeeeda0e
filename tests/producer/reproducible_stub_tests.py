"""The stub is reproducible: built again from the same sources in a scratch
folder, later and with another SOURCE_DATE_EPOCH in the environment, it is
the build's stub byte for byte, and so is what the packer makes of it. Its
link time (the PE header's TimeDateStamp) is KESTAV_SOURCE_DATE_EPOCH, or
zero when that is empty; set to a value, that value is all that changes."""
import argparse
import filecmp
import os
import shutil
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import run  # noqa: E402

OTHER_EPOCH = "1700000000"  # 2023-11-14, never the build's own


def arguments():
    parser = argparse.ArgumentParser()
    for name in ("--cmake", "--source", "--work", "--toolchain", "--deps", "--stub", "--tool", "--app"):
        parser.add_argument(name, required=True)
    parser.add_argument("--epoch", default="", help="the build's KESTAV_SOURCE_DATE_EPOCH")
    return parser.parse_args()


def header_fields(path):
    """(offset of TimeDateStamp, its value, offset of CheckSum) of a PE file."""
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    stamp = pe + 8
    checksum = pe + 24 + 64  # the optional header's CheckSum
    return stamp, struct.unpack_from("<I", data, stamp)[0], checksum


class ReproducibleStub(unittest.TestCase):
    def build_stub(self, epoch, environment_epoch):
        environment = dict(os.environ, SOURCE_DATE_EPOCH=environment_epoch)
        configured = run([ARGS.cmake, "-S", ARGS.source, "-B", ARGS.work, "-G", "Ninja",
                          "-DCMAKE_TOOLCHAIN_FILE=" + ARGS.toolchain, "-DCMAKE_BUILD_TYPE=Release",
                          "-DKESTAV_DEPS_DIR=" + ARGS.deps, "-DKESTAV_SOURCE_DATE_EPOCH=" + epoch],
                         env=environment)
        self.assertEqual(configured.status, 0, configured)
        built = run([ARGS.cmake, "--build", ARGS.work, "--target", "kestav-launcher"], env=environment)
        self.assertEqual(built.status, 0, built)
        return os.path.join(ARGS.work, "bin", "kestav-launcher.exe")

    def test_built_again_elsewhere_and_later(self):
        shutil.rmtree(ARGS.work, ignore_errors=True)
        # Another clock: the environment's SOURCE_DATE_EPOCH differs from the build's.
        stub = self.build_stub(ARGS.epoch, str(int(ARGS.epoch or "0") + 86400))
        self.assertEqual(header_fields(ARGS.stub)[1], int(ARGS.epoch or "0"))
        self.assertTrue(filecmp.cmp(stub, ARGS.stub, shallow=False), "the stub built again differs")
        outputs = []
        for name, with_stub in (("first.exe", ARGS.stub), ("again.exe", stub)):
            outputs.append(os.path.join(ARGS.work, name))
            packed = run([ARGS.tool, "pack", ARGS.app, "-o", outputs[-1], "--stub", with_stub, "--fast", "--quiet"])
            self.assertEqual(packed.status, 0, packed)
        self.assertTrue(filecmp.cmp(*outputs, shallow=False), "the same folder packed into other bytes")

        # A release's SOURCE_DATE_EPOCH: the link time, and nothing else but the checksum over it.
        stub = self.build_stub(OTHER_EPOCH, "")
        stamp, value, checksum = header_fields(stub)
        self.assertEqual(value, int(OTHER_EPOCH))
        ours, theirs = bytearray(open(stub, "rb").read()), bytearray(open(ARGS.stub, "rb").read())
        for data in (ours, theirs):
            data[stamp:stamp + 4] = data[checksum:checksum + 4] = bytes(4)
        self.assertEqual(ours, theirs, "more than the link time differs")
        shutil.rmtree(ARGS.work, ignore_errors=True)


if __name__ == "__main__":
    ARGS = arguments()
    unittest.main(argv=[sys.argv[0], "-v"])
