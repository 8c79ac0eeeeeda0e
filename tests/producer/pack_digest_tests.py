#!/usr/bin/env python3
"""The packer's output for fixed inputs, compared with digests recorded from an earlier
build: a change of the layout of the packer's code must not change one byte of what it
writes. The inputs are the example application's sources and a folder made here (nested
directories, names beyond ASCII, an empty file, files larger than one read), packed into
a stub made byte for byte by fixed_stub.py, so that neither the compiler nor the
launcher's own code enters the digests. The host's libzstd does (Debian 12: 1.5.4); a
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
    ("example", ["pack", "--main", "main.cpp", "--no-checksum"],
     "c5ecb9e61340396d75ccf76adc34380f3f0ab196bf3fa5b48c9b97c9701f0a61"),
    ("example", ["payload", "--main", "main.cpp", "--fast", "--no-checksum"],
     "86cbc4eb1c213f08fc5cd1c6a76471267f958e59758a3200df525442c4d60d42"),
    ("generated", ["pack", "--no-checksum"],
     "3f3e496a0c8de2f396455b196d04b0cc2ceaeefc8e9e6653db523ddf9148c56a"),
    ("generated", ["pack", "--fast", "--threads", "1", "--no-checksum"],
     "c6b7735287835ff6d36d0b6f7cda6f2f514e9909688f53a5a7cf6f27598e74aa"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé файл 😀.txt", "--no-checksum"],
     "a2eacc09f9c46f0a82f4589418878492de21afe7c120327252609cf77f5a62ae"),
    ("generated", ["payload", "--level", "-5", "--no-checksum"],
     "d5fdcc33f6a66765d9516ac21253963979d518f731e1d95f2feb63a3a5c0f3d4"),
    ("example", ["pack", "--main", "main.cpp"],
     "9f3a11d4ca23fa393f2ffce6b0b0f631060f5339d097474f4335e0575b29a958"),
    ("example", ["payload", "--main", "main.cpp", "--fast"],
     "5e177b0e7593e71561573db37582cf7899978bb53dc7a7b21f1e9ed10bc2c586"),
    ("generated", ["pack"],
     "86d38b67752e66ed519a5c02a02da8378bfd51318c56b8dbc5e086f9dcf24c0c"),
    ("generated", ["pack", "--fast", "--threads", "1"],
     "dd31657ee6051cae0d7f9feb71be544619f9475af8c9ef423b66a4f01a943683"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé файл 😀.txt"],
     "cef7b4618ba92530f14174d018b873a8921f40d0ac45daacbc6a190f3205e0bd"),
    ("generated", ["payload", "--level", "-5"],
     "aa367ee50bc82592fc8f7c8da0727d05552c4fe3209c5c9072b62997798ee273"),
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
        "app.exe": lcg_bytes(5000, 1, 0x0F),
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
        cls.folders = {"example": ARGS.example, "generated": os.path.join(cls.work, "generated")}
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
