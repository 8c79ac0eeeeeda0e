"""Crafted PE executables whose resource directories are hostile in the ways that once made
the packer's reading blow up, each carrying a given payload as RT_RCDATA 27 (language
neutral), so that list, verify and extract have something to find:

  shared_tables(n, payload)       every entry of the root points at one type table, every
                                  entry of that at one name table of n languages (each
                                  with a data entry of its own; language 0 holds the
                                  payload, the others one byte): n^3 leaves from three
                                  tables
  shared_data_entry(payload)      4 MiB of data behind one data entry, which 1000 leaves
                                  (each with its own tables) point at
  shared_data(payload)            the same 4 MiB behind 1000 data entries of their own
  shared_names(payload)           2000 resource types, each named by the same string of
                                  65535 units
  icon_group_bomb(payload)        a main program whose icon group names 65535 images, all
                                  of whose identifiers lead to one language table (it
                                  carries no payload)

    crafted_pe.py KIND PAYLOAD OUT      (KIND: tables-200, tables-1000, data-entry, data, names,
                                         icon-group)
"""
import struct
import sys

from fixed_stub import pe_image

RSRC_RVA = 0x2000
HIGH_BIT = 0x80000000
PAYLOAD_TYPE, PAYLOAD_ID = 10, 27


class Section:
    """A resource section under construction: blocks placed one after another, 8-byte
    aligned, referred to by their offsets. The root table goes first, at offset 0."""

    def __init__(self):
        self.data = bytearray()

    def reserve(self, size):
        offset = len(self.data)
        self.data += b"\0" * (size + -size % 8)
        return offset

    def put(self, offset, raw):
        self.data[offset:offset + len(raw)] = raw

    def fill(self, offset, entries, named=0):
        """Writes a directory table of (name field, data field) pairs at `offset`."""
        self.put(offset, struct.pack("<IIHHHH", 0, 0, 0, 0, named, len(entries) - named))
        for i, (name, target) in enumerate(entries):
            self.put(offset + 16 + 8 * i, struct.pack("<II", name, target))

    def table(self, entries, named=0):
        offset = self.reserve(16 + 8 * len(entries))
        self.fill(offset, entries, named)
        return offset

    def data_entry(self, data_offset, size):
        offset = self.reserve(16)
        self.put(offset, struct.pack("<IIII", RSRC_RVA + data_offset, size, 0, 0))
        return offset

    def blob(self, raw):
        offset = self.reserve(len(raw))
        self.put(offset, raw)
        return offset

    def image(self):
        sections = [(b".text", b"\xc3", 0x1000, 0x60000020), (b".rsrc", bytes(self.data), RSRC_RVA, 0x40000040)]
        return pe_image(sections, {2: (RSRC_RVA, len(self.data))}, checksum=True)


def _payload_branch(section, payload):
    """A type table holding id 27, language 0, the payload; returns its offset."""
    entry = section.data_entry(section.blob(payload), len(payload))
    return section.table([(PAYLOAD_ID, HIGH_BIT | section.table([(0, entry)]))])


def shared_tables(n, payload):
    assert PAYLOAD_TYPE <= n and PAYLOAD_ID <= n
    section = Section()
    root = section.reserve(16 + 8 * n)
    types = section.reserve(16 + 8 * n)
    languages = section.reserve(16 + 8 * n)
    payload_entry = section.data_entry(section.blob(payload), len(payload))
    byte = section.blob(b"x")
    section.fill(root, [(i, HIGH_BIT | types) for i in range(1, n + 1)])
    section.fill(types, [(i, HIGH_BIT | languages) for i in range(1, n + 1)])
    section.fill(languages, [(0, payload_entry)] + [(i, section.data_entry(byte, 1)) for i in range(1, n)])
    return section.image()


BIG = 4 << 20
LEAVES = 1000


def _big_leaves(payload, own_entries):
    """RT_ICON (3) ids 1..1000, each with its own name and language tables, over one 4 MiB
    block of data: through one data entry, or through one data entry each."""
    section = Section()
    root = section.reserve(16 + 8 * 2)
    data = section.blob(bytes(range(256)) * (BIG // 256))
    shared = section.data_entry(data, BIG)
    names = []
    for i in range(1, LEAVES + 1):
        entry = section.data_entry(data, BIG) if own_entries else shared
        names.append((i, HIGH_BIT | section.table([(0, entry)])))
    icons = section.table(names)
    section.fill(root, [(3, HIGH_BIT | icons), (PAYLOAD_TYPE, HIGH_BIT | _payload_branch(section, payload))])
    return section.image()


def shared_data_entry(payload):
    return _big_leaves(payload, False)


def shared_data(payload):
    return _big_leaves(payload, True)


def shared_names(payload, types=2000):
    section = Section()
    root = section.reserve(16 + 8 * (types + 1))
    name = section.blob(struct.pack("<H", 65535) + "n".encode("utf-16-le") * 65535)
    entries = []
    for i in range(types):
        entry = section.data_entry(section.blob(b"x"), 1)
        entries.append((HIGH_BIT | name, HIGH_BIT | section.table([(1, HIGH_BIT | section.table([(0, entry)]))])))
    entries.append((PAYLOAD_TYPE, HIGH_BIT | _payload_branch(section, payload)))
    section.fill(root, entries, named=types)
    return section.image()


def icon_group_bomb(payload, images=65535):
    section = Section()
    root = section.reserve(16 + 8 * 2)
    image = struct.pack("<IiiHHIIiiII", 40, 1, 2, 1, 32, 0, 8, 0, 0, 0, 0) + b"\0" * 8
    languages = section.table([(0, section.data_entry(section.blob(image), len(image)))])
    icons = section.table([(i, HIGH_BIT | languages) for i in range(1, images + 1)])
    group = struct.pack("<HHH", 0, 1, images) + b"".join(
        struct.pack("<BBBBHHIH", 1, 1, 0, 0, 1, 32, len(image), i) for i in range(1, images + 1))
    group_entry = section.data_entry(section.blob(group), len(group))
    groups = section.table([(1, HIGH_BIT | section.table([(0, group_entry)]))])
    section.fill(root, [(3, HIGH_BIT | icons), (14, HIGH_BIT | groups)])
    return section.image()


KINDS = {
    "tables-200": lambda payload: shared_tables(200, payload),
    "tables-1000": lambda payload: shared_tables(1000, payload),
    "data-entry": shared_data_entry,
    "data": shared_data,
    "names": shared_names,
    "icon-group": icon_group_bomb,
}

if __name__ == "__main__":
    kind, payload_path, out_path = sys.argv[1:4]
    with open(payload_path, "rb") as f:
        payload = f.read()
    with open(out_path, "wb") as out:
        out.write(KINDS[kind](payload))
