"""PE32+ images made byte for byte that name DLLs in their import table and in their
delay-load import table, for the tests of the packer's DLL warnings."""
import struct

from fixed_stub import pe_image

IDATA_RVA = 0x2000


def _idata(imports, delayed):
    """The .idata section: import descriptors, delay-load descriptors, then the names;
    returns (section bytes, import table size, delay table offset, delay table size)."""
    import_size = 20 * (len(imports) + 1)
    delay_offset = import_size
    delay_size = 32 * (len(delayed) + 1) if delayed else 0
    names_offset = delay_offset + delay_size
    names = b""
    name_rvas = []
    for name in imports + delayed:
        name_rvas.append(IDATA_RVA + names_offset + len(names))
        names += name.encode("ascii") + b"\0"
    table = b""
    for rva in name_rvas[:len(imports)]:
        table += struct.pack("<IIIII", 0, 0, 0, rva, 0)
    table += b"\0" * 20
    for rva in name_rvas[len(imports):]:
        table += struct.pack("<IIIIIIII", 1, rva, 0, 0, 0, 0, 0, 0)
    if delayed:
        table += b"\0" * 32
    return table + names, import_size, delay_offset, delay_size


def program(imports=(), delayed=(), dll=False):
    """A console program (or a DLL) that imports `imports` and delay-loads `delayed`."""
    section, import_size, delay_offset, delay_size = _idata(list(imports), list(delayed))
    directories = {1: (IDATA_RVA, import_size)}
    if delayed:
        directories[13] = (IDATA_RVA + delay_offset, delay_size)
    sections = [
        (b".text", b"\xc3", 0x1000, 0x60000020),
        (b".idata", section, IDATA_RVA, 0xC0000040),
    ]
    return pe_image(sections, directories, subsystem=3, characteristics=0x2022 if dll else 0x0022)
