#!/usr/bin/env python3
"""Builds the bench corpora: application folders made of real files of this
machine, each with the bench child program as its main executable, app.exe.

  small  ~5 MB,   ~300 files:  Python standard library sources and a few
                               Windows DLLs
  large  ~130 MB, ~2500 files: the whole Python 3.11 library tree (sources and
                               compiled caches), Python packages and Windows
                               DLLs from Wine
  huge   ~1 GiB:               the large corpus and many more DLLs and shared
                               libraries, for the memory figure
  incompressible  300 MiB:     random bytes in 30 files of 10 MiB, which zstd
                               stores as they are: a resource of 300 MiB, for
                               the memory figure

The selection is deterministic for a given machine: every source is walked in
sorted order and files are taken in that order until the targets are met; the
random bytes come from a fixed seed.
usage: make_corpus.py --child bench_child.exe --out DIR [small large huge incompressible]
Writes DIR/NAME/ and DIR/NAME.manifest (one "size path" line per file); a
corpus whose manifest is unchanged is not copied again.
"""
import argparse
import os
import random
import shutil
import sys

PYTHON = "/usr/lib/python3.11"
PACKAGES = "/usr/lib/python3/dist-packages"
WINE64 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
WINE32 = "/usr/lib/x86_64-linux-gnu/wine/i386-windows"
LIBS = "/usr/lib/x86_64-linux-gnu"

MB = 1000 * 1000
MIB = 1024 * 1024
# The incompressible corpus: its files, their size and the seed of their bytes.
RANDOM_FILES, RANDOM_FILE_BYTES, RANDOM_SEED = 30, 10 * MIB, 20261231
# Characters that a Windows file name cannot hold.
FORBIDDEN = set('<>:"|?*\\')


def walk(root, recursive=True):
    """Regular files below root as (relative path, size), sorted by path."""
    found = []
    if not os.path.isdir(root):
        return found
    if recursive:
        for directory, subdirs, files in os.walk(root):
            subdirs.sort()
            for name in files:
                full = os.path.join(directory, name)
                if os.path.isfile(full) and not os.path.islink(full):
                    found.append((os.path.relpath(full, root), os.path.getsize(full)))
    else:
        for name in os.listdir(root):
            full = os.path.join(root, name)
            if os.path.isfile(full) and not os.path.islink(full):
                found.append((name, os.path.getsize(full)))
    found.sort()
    return found


class Selection:
    """The files of one corpus: destination path -> source path."""

    def __init__(self):
        self.files = []
        self.size = 0
        self.seen = set()  # lower-case destinations: Windows folds case

    def add(self, source, destination, size):
        if any(c in FORBIDDEN for c in destination) or destination.lower() in self.seen:
            return False
        self.seen.add(destination.lower())
        self.files.append((destination, source, size))
        self.size += size
        return True

    def take(self, root, prefix, max_files=None, max_bytes=None, keep=lambda rel, size: True,
             recursive=True):
        for rel, size in walk(root, recursive):
            if max_files is not None and len(self.files) >= max_files:
                return
            if max_bytes is not None and self.size >= max_bytes:
                return
            if keep(rel, size):
                self.add(os.path.join(root, rel), prefix + "/" + rel, size)


def python_source(rel, size):
    parts = rel.split("/")
    return rel.endswith(".py") and "__pycache__" not in parts and "test" not in parts \
        and size <= 64 * 1024


def dll(low, high):
    return lambda rel, size: rel.lower().endswith((".dll", ".exe")) and low <= size <= high


def shared_library(rel, size):
    return ".so" in rel and size >= 1 * MB


def select(name, child):
    s = Selection()
    s.add(child, "app.exe", os.path.getsize(child))
    if name == "small":
        s.take(PYTHON, "lib/python3.11", max_files=290, keep=python_source)
        s.take(WINE64, "bin", max_bytes=5 * MB, keep=dll(100 * 1000, 1 * MB), recursive=False)
    elif name in ("large", "huge"):
        s.take(PYTHON, "lib/python3.11")
        s.take(PACKAGES, "lib/site-packages", max_files=2440)
        s.take(WINE64, "bin", max_bytes=130 * MB, keep=dll(0, 8 * MB), recursive=False)
        if name == "huge":
            s.take(WINE64, "bin", max_bytes=1024 * 1024 * 1024, recursive=False)
            s.take(WINE32, "bin32", max_bytes=1024 * 1024 * 1024, recursive=False)
            s.take(LIBS, "lib", max_bytes=1024 * 1024 * 1024, keep=shared_library,
                   recursive=False)
    elif name == "incompressible":
        for i in range(RANDOM_FILES):
            # No source file: build() writes the bytes (the random stream's i-th part).
            s.add(None, "data/random-%02d.bin" % i, RANDOM_FILE_BYTES)
    else:
        raise SystemExit("unknown corpus " + name)
    return s


def write_random_files(selection, root):
    """The generated files of a selection, in order, from one seeded stream."""
    stream = random.Random(RANDOM_SEED)
    for dest, source, size in selection.files:
        if source is None:
            with open(os.path.join(root, dest), "wb") as f:
                f.write(stream.randbytes(size))


def build(name, child, out):
    selection = select(name, child)
    manifest = "".join("%d %s\n" % (size, dest) for dest, _, size in selection.files)
    manifest_path = os.path.join(out, name + ".manifest")
    root = os.path.join(out, name)
    if os.path.isdir(root) and os.path.exists(manifest_path) \
            and open(manifest_path).read() == manifest \
            and os.path.getsize(os.path.join(root, "app.exe")) == os.path.getsize(child):
        shutil.copyfile(child, os.path.join(root, "app.exe"))
        return selection
    if os.path.isdir(root):
        shutil.rmtree(root)
    for dest, source, _ in selection.files:
        target = os.path.join(root, dest)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if source is not None:
            shutil.copyfile(source, target)
    write_random_files(selection, root)
    with open(manifest_path, "w") as f:
        f.write(manifest)
    return selection


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--child", required=True, help="the main program (bench_child.exe)")
    parser.add_argument("--out", required=True)
    parser.add_argument("corpora", nargs="*", default=["small", "large", "huge", "incompressible"])
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in args.corpora:
        selection = build(name, args.child, args.out)
        print("%s: %d files, %d bytes, %s" % (name, len(selection.files), selection.size,
                                              os.path.join(args.out, name)))


if __name__ == "__main__":
    sys.exit(main())
