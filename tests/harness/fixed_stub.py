"""A small PE32+ GUI executable made byte for byte here, for tests whose result must not
depend on how the real launcher stub was compiled: it holds the launcher's message, the
mark by which the packer tells a launcher stub, and three sections (.text, .rsrc holding
one RT_RCDATA resource, and .reloc after it, as in the real stub, so that the packer
appends a new resource section rather than replacing the old one in place)."""
import struct

FILE_ALIGNMENT = 0x200
LAUNCHER_MARK = b"Error, couldn't find attached data header."
SECTION_ALIGNMENT = 0x1000


def _pad(data, alignment):
    return data + b"\0" * (-len(data) % alignment)


def _resource_section(rva):
    """Root -> type 10 -> id 1 -> language 0x409 -> one data entry."""
    def directory(entry_id, target):
        return struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", entry_id, target)
    data = b"fixed stub resource\0"
    root = directory(10, 0x80000000 | 24)
    by_id = directory(1, 0x80000000 | 48)
    by_language = directory(0x409, 72)
    entry = struct.pack("<IIII", rva + 88, len(data), 0, 0)
    return root + by_id + by_language + entry + data


def _section_header(name, virtual_size, rva, raw_size, raw_pointer, characteristics):
    return struct.pack("<8sIIIIIIHHI", name, virtual_size, rva, raw_size, raw_pointer, 0, 0, 0, 0,
                       characteristics)


def pe_checksum(image, checksum_offset):
    """The PE image checksum of `image`, its field at `checksum_offset` counted as zero."""
    data = image[:checksum_offset] + b"\0\0\0\0" + image[checksum_offset + 4:]
    data += b"\0" * (len(data) % 2)
    total = sum(struct.unpack(f"<{len(data) // 2}H", data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(image)


def pe_image(sections, directories, subsystem=2, headers_size=0x400, checksum=False, machine=0x8664,
             characteristics=0x0022, pe32=False):
    """A PE32+ executable image of `sections` ((name, content, rva, characteristics), in
    order of their addresses) with the data `directories` ({index: (rva, size)}); its
    checksum field is left zero unless `checksum`. `machine`, `characteristics` and `pe32`
    make the other kinds of image that tests need (a DLL, an ARM64 program, a PE32 one for
    x86 with characteristics 0x0102)."""
    dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 0x40)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", machine, len(sections), 0, 0, 0, 224 if pe32 else 240,
                                   characteristics)
    table = [(0, 0)] * 16
    for index, directory in directories.items():
        table[index] = directory
    last_rva, last_content = sections[-1][2], sections[-1][1]
    image_size = last_rva + -(-max(len(last_content), 1) // SECTION_ALIGNMENT) * SECTION_ALIGNMENT
    if pe32:  # BaseOfData, and a 32-bit ImageBase and stack and heap sizes
        optional = struct.pack("<HBBIIIIII", 0x10B, 14, 0, FILE_ALIGNMENT, 2 * FILE_ALIGNMENT, 0, 0x1000, 0x1000,
                               0x2000)
        optional += struct.pack("<III", 0x400000, SECTION_ALIGNMENT, FILE_ALIGNMENT)
    else:
        optional = struct.pack("<HBBIIIII", 0x20B, 14, 0, FILE_ALIGNMENT, 2 * FILE_ALIGNMENT, 0, 0x1000, 0x1000)
        optional += struct.pack("<QII", 0x140000000, SECTION_ALIGNMENT, FILE_ALIGNMENT)
    optional += struct.pack("<HHHHHHI", 6, 0, 0, 0, 6, 0, 0)
    optional += struct.pack("<IIIHH", image_size, headers_size, 0, subsystem, 0x8160)
    optional += struct.pack("<IIIIII" if pe32 else "<QQQQII", 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", *d) for d in table)
    section_table = b""
    body = b""
    pointer = headers_size
    for name, content, rva, characteristics in sections:
        raw = _pad(content, FILE_ALIGNMENT)
        section_table += _section_header(name, len(content), rva, len(raw), pointer, characteristics)
        body += raw
        pointer += len(raw)
    headers = dos + coff + optional + section_table
    assert len(headers) <= headers_size
    image = _pad(headers, headers_size) + body
    if checksum:
        field = len(dos) + len(coff) + 64
        image = image[:field] + struct.pack("<I", pe_checksum(image, field)) + image[field + 4:]
    return image


def fixed_stub(**kind):
    """The fixed stub; `kind` (pe_image's subsystem, machine, characteristics, pe32) makes
    the other kinds of program that tests need of it."""
    rsrc = _resource_section(0x2000)
    reloc = struct.pack("<II", 0x1000, 8)  # one empty relocation block
    sections = [
        # ret, then the launcher's message, which marks a launcher stub for the packer.
        (b".text", b"\xc3" + b"\0" * 15 + LAUNCHER_MARK + b"\0", 0x1000, 0x60000020),
        (b".rsrc", rsrc, 0x2000, 0x40000040),
        (b".reloc", reloc, 0x3000, 0x42000040),
    ]
    return pe_image(sections, {2: (0x2000, len(rsrc)), 5: (0x3000, len(reloc))}, **kind)


if __name__ == "__main__":
    import sys
    with open(sys.argv[1], "wb") as out:
        out.write(fixed_stub())
