"""Damaged and crafted payloads for the read-back and launcher tests: where the regions of
a packed executable's zstd frame lie (its blocks and its content checksum), a copy with
one byte flipped in one of them, and hand-made payload resources whose entries declare
what the test wants (stored zstd blocks, no compressor needed)."""
import os
import random
import shutil
import struct
import subprocess

import pefile

import payload_format

ZSTD_MAGIC = 0xFD2FB528
BLOCK_RAW, BLOCK_RLE, BLOCK_COMPRESSED = 0, 1, 2
MAX_BLOCK = 128 * 1024


def noise(size, seed):
    """Bytes that do not compress, the same for the same seed."""
    return random.Random(seed).randbytes(size)


def pack_example_with_noise(tool, stub, example, work, size, seed):
    """The example application plus `size` bytes of noise, packed into
    work/packed.exe with the default frame: (its folder, the executable)."""
    app = shutil.copytree(example, os.path.join(work, "app"))
    with open(os.path.join(app, "noise.bin"), "wb") as f:
        f.write(noise(size, seed))
    packed = os.path.join(work, "packed.exe")
    result = subprocess.run([tool, "pack", app, "-o", packed, "--main", "hello.exe", "--stub", stub],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert result.returncode == 0, result
    return app, packed


def payload_offset(path):
    """(file offset, size) of the payload resource in the executable at `path`."""
    return payload_format.resource_span(path)


def frame_layout(frame):
    """The blocks of one zstd frame as (offset of the content, type, content length on
    disk), and the offset of its content checksum (None without one)."""
    if struct.unpack_from("<I", frame)[0] != ZSTD_MAGIC:
        raise ValueError("not a zstd frame")
    descriptor = frame[4]
    single_segment = descriptor & 0x20
    content_size_bytes = [1 if single_segment else 0, 2, 4, 8][descriptor >> 6]
    at = 5 + (0 if single_segment else 1) + [0, 1, 2, 4][descriptor & 3] + content_size_bytes
    blocks = []
    while True:
        header = frame[at] | frame[at + 1] << 8 | frame[at + 2] << 16
        kind, size = (header >> 1) & 3, header >> 3
        stored = 1 if kind == BLOCK_RLE else size
        blocks.append((at + 3, kind, stored))
        at += 3 + stored
        if header & 1:
            return blocks, (at if descriptor & 0x04 else None)


def regions(executable):
    """{region: file offset of a byte inside it} for the payload of `executable`: the
    first block (the main program's start), a stored block early in the data, the last
    block, and the content checksum."""
    offset, size = payload_offset(executable)
    with open(executable, "rb") as f:
        f.seek(offset)
        resource = f.read(size)
    frame_start = offset + len(payload_format.SIGNATURE)
    blocks, checksum = frame_layout(resource[len(payload_format.SIGNATURE):])
    stored = [block for block in blocks if block[1] == BLOCK_RAW and block[2] > 1000]
    if not stored or checksum is None:
        raise ValueError(f"{executable}: wants a frame with stored blocks and a checksum")
    first, last = blocks[0], blocks[-1]
    return {
        "entry data early (the first block)": frame_start + first[0] + first[2] // 2,
        "entry data early (a stored block)": frame_start + stored[0][0] + stored[0][2] // 3,
        "entry data late (the last block)": frame_start + last[0] + max(0, last[2] - 5),
        "the content checksum": frame_start + checksum + 1,
    }


def flipped(executable, offset, target):
    """A copy of `executable` at `target` with bit 4 of the byte at `offset` flipped."""
    with open(executable, "rb") as f:
        data = bytearray(f.read())
    data[offset] ^= 0x10
    with open(target, "wb") as f:
        f.write(data)
    return target


def raw_frame(content):
    """One zstd frame holding `content` in stored blocks, with the packer's header bytes
    for a frame without checksum."""
    frame = bytearray(payload_format.FRAME_HEADER_NO_CHECKSUM)
    pieces = [content[i:i + MAX_BLOCK] for i in range(0, len(content), MAX_BLOCK)] or [b""]
    for index, piece in enumerate(pieces):
        last = index == len(pieces) - 1
        header = (len(piece) << 3) | (BLOCK_RAW << 1) | (1 if last else 0)
        frame += struct.pack("<I", header)[:3] + piece
    return bytes(frame)


def entry(name, declared_size, data=b""):
    """One entry of the entry stream: its name, the size it declares, then `data`
    (which may be shorter or longer than the declared size)."""
    return name.encode("utf-16-le") + b"\0\0" + struct.pack("<Q", declared_size) + data


def crafted_resource(stream):
    """The payload resource around `stream` (entries, with or without an end marker)."""
    return payload_format.wrap_frame(raw_frame(stream))
