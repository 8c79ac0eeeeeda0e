#!/usr/bin/env python3
"""Writes the attached payload of an application folder without the packer:
the entry stream (main program first, then every other file in sorted order,
backslash-separated UTF-16LE names), compressed by the zstd command line tool
into one frame with a 2^27-byte window, a content checksum and no content
size (header bytes 0x04 0x88, like the packer's by default), wrapped as "QVH", frame and the
8-byte trailer. The bench grafts it into the floor program and, while no
packer is at hand, into the launcher stub.

usage: make_payload.py APP_DIR MAIN_REL OUT [--level N]
"""
import argparse
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import payload_format  # noqa: E402


def entries(app_dir, main_rel):
    files = []
    for directory, subdirs, names in os.walk(app_dir):
        subdirs.sort()
        for name in names:
            files.append(os.path.relpath(os.path.join(directory, name), app_dir))
    files.sort()
    files.remove(main_rel)
    return [main_rel] + files


def write_stream(app_dir, main_rel, sink):
    for rel in entries(app_dir, main_rel):
        path = os.path.join(app_dir, rel)
        sink.write(rel.replace("/", "\\").encode("utf-16-le") + b"\0\0")
        sink.write(struct.pack("<Q", os.path.getsize(path)))
        with open(path, "rb") as f:
            while True:
                block = f.read(1 << 20)
                if not block:
                    break
                sink.write(block)
    sink.write(b"\0\0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app_dir")
    parser.add_argument("main_rel")
    parser.add_argument("out")
    parser.add_argument("--level", type=int, default=19)
    args = parser.parse_args()
    frame_path = args.out + ".zst"
    with open(frame_path, "wb") as frame:
        zstd = subprocess.Popen(["zstd", "-q", "-c", "-%d" % args.level, "--long=%d" % payload_format.FRAME_WINDOW_LOG, "--check",
                                 "-T0"], stdin=subprocess.PIPE, stdout=frame)
        write_stream(args.app_dir, args.main_rel, zstd.stdin)
        zstd.stdin.close()
        if zstd.wait() != 0:
            raise SystemExit("zstd failed")
    frame = open(frame_path, "rb").read()
    os.remove(frame_path)
    if frame[:len(payload_format.FRAME_HEADER)] != payload_format.FRAME_HEADER:
        raise SystemExit("unexpected frame header %s" % frame[:6].hex())
    with open(args.out, "wb") as out:
        resource = payload_format.wrap_frame(frame)
        out.write(resource)
    print("%s: %d bytes" % (args.out, len(resource)))


if __name__ == "__main__":
    sys.exit(main())
