#!/usr/bin/env python3
"""The packer's output for fixed inputs, compared with digests recorded from an earlier
build: a change of the layout of the packer's code must not change one byte of what it
writes. The inputs are the example application's sources and a folder made here (nested
directories, names beyond ASCII, an empty file, files larger than one read), each with a
main program made byte for byte by fixed_stub.py, packed into a stub made the same way,
so that neither the compiler nor the launcher's own code enters the digests. The host's libzstd does (Debian 12: 1.5.4); a
different zstd gives a different frame, and the digests are then recorded afresh with
--print.

    pack_digest_tests.py --tool TOOL --example EXAMPLES/hello [--print]
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixed_stub import fixed_stub  # noqa: E402

# (folder, command and options, sha256 of the output). With --no-checksum the
# packer writes the frames that it wrote before the content checksum became
# the default, byte for byte: those digests are the ones recorded then. The
# others were recorded afresh when the checksum became the default.
EXPECTED = [
    ("example", ["pack", "--main", "app.exe", "--no-checksum"],
     "e9a37170f7e9be2b10f5fda59a4107e227de80bc41986e729e79483a2ce64293"),
    ("example", ["payload", "--main", "app.exe", "--fast", "--no-checksum"],
     "351a8d76eb8bcf8c0184624d62db4be23be4697f8e2a7690aa4cfc5437bf0451"),
    ("generated", ["pack", "--no-checksum"],
     "33fff09389281a35975bd1ad48a140a90581b4b618fe1ef67e29b3c1449c6eec"),
    ("generated", ["pack", "--fast", "--threads", "1", "--no-checksum"],
     "8fe8857c597e55dc197142ee7debb9143d7ced0d78be8ee518bc5d716c07abe9"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe", "--no-checksum"],
     "b357c924350e67605a5cccaab3fef7720cb23a41e388aa651412186b2e61689e"),
    ("generated", ["payload", "--level", "-5", "--no-checksum"],
     "e0f69ca73cdf0f0ee621b930039cabd322367b24386b938e664db8171ea8ff4a"),
    ("example", ["pack", "--main", "app.exe"],
     "5874e9d9eb18e8273c46c5048c2c427ecdd384a4c01b1049998a3fc2966876dc"),
    ("example", ["payload", "--main", "app.exe", "--fast"],
     "107e23e31b5a956f8bff91ac955021a0c48ffa7e8162570d8a30a6adb27173ab"),
    ("generated", ["pack"],
     "beecdd022a5631bea5fe30d41645f0396ada78d5336ef0f47c3b8b4c0dedd375"),
    ("generated", ["pack", "--fast", "--threads", "1"],
     "ba2b5dd462c44d86bdb182aa435734d905c6fa5eb309af6c41cd7bc799dafe91"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe"],
     "9d81e41d7f98d1c5abb862f3ab7e090dd3055667b3a575c4f9f0416095c9f99c"),
    ("generated", ["payload", "--level", "-5"],
     "f522e9d0e917b01d44f59422868e421bdd6f12db86d97884d548cbf8c8fbf33a"),
]


def lcg_bytes(size, seed, mask=0xFF):
    out = bytearray(size)
    state = seed
    for i in range(size):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (state >> 16) & mask
    return bytes(out)


def make_generated_folder(root):
    files = {
        "app.exe": fixed_stub() + lcg_bytes(5000, 1, 0x0F),
        "lib/Ünïcødé 😀.exe": fixed_stub(),
        "bin/tool.dll": lcg_bytes(70000, 2, 0x3F),
        "lib/deep/deeper/empty.dat": b"",
        "lib/Ünïcødé файл 😀.txt": "text in a file with a name outside ASCII\n".encode(),
        "数据/目录/文件.bin": lcg_bytes(1200000, 3, 0x07),
        "data/readme.txt": b"a small text file\n" * 40,
    }
    for relative, content in files.items():
        path = os.path.join(root, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)


class PackDigests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestav-digest-")
        cls.stub = os.path.join(cls.work, "stub.exe")
        with open(cls.stub, "wb") as f:
            f.write(fixed_stub())
        cls.folders = {"example": os.path.join(cls.work, "example"), "generated": os.path.join(cls.work, "generated")}
        shutil.copytree(ARGS.example, cls.folders["example"])
        with open(os.path.join(cls.folders["example"], "app.exe"), "wb") as f:
            f.write(fixed_stub())
        make_generated_folder(cls.folders["generated"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_outputs_match_the_recorded_digests(self):
        for folder, command, expected in EXPECTED:
            with self.subTest(folder=folder, command=command):
                self.assertEqual(output_digest(self.stub, self.folders[folder], command, self.work), expected)


def output_digest(stub, folder, command, work):
    output = os.path.join(work, "out.bin")
    arguments = [ARGS.tool, command[0], folder, "-o", output] + command[1:]
    if command[0] == "pack":
        arguments += ["--stub", stub]
    completed = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if completed.returncode != 0:
        raise AssertionError(f"{arguments}: status {completed.returncode}: {completed.stderr.decode()}")
    with open(output, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    os.remove(output)
    return digest


def print_digests():
    PackDigests.setUpClass()
    try:
        for folder, command, _ in EXPECTED:
            digest = output_digest(PackDigests.stub, PackDigests.folders[folder], command, PackDigests.work)
            print(f'    ("{folder}", {json.dumps(command, ensure_ascii=False)},\n     "{digest}"),')
    finally:
        PackDigests.tearDownClass()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--example", required=True, help="examples/hello of the source tree")
    parser.add_argument("--print", action="store_true", help="print the digests of this build")
    ARGS, rest = parser.parse_known_args()
    if ARGS.print:
        print_digests()
    else:
        unittest.main(argv=[sys.argv[0]] + rest)
