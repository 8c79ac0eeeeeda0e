"""The attached payload's format for the Python tests and the bench, read from the one
header that the launcher and the packer compile (format/payload_format.h), and the one
lookup of the payload resource in an executable (with Debian's python3-pefile).

    sys.path.insert(0, "<repo>/tests/harness"); import payload_format
"""
import os
import re
import struct

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "format", "payload_format.h")


def _read_header():
    with open(HEADER, encoding="utf-8") as f:
        text = f.read()

    def integer(name):
        match = re.search(r"\b%s = (\w+);" % name, text)
        if not match:
            raise ValueError(f"{HEADER}: no {name}")
        return int(match.group(1), 0)

    def byte_list(name):
        match = re.search(r"\b%s\[\] = \{([^}]*)\};" % name, text)
        if not match:
            raise ValueError(f"{HEADER}: no {name}")
        items = [item.strip() for item in match.group(1).split(",")]
        return bytes(ord(item[1]) if item.startswith("'") else int(item, 0) for item in items)

    return {
        "SIGNATURE": byte_list("kPayloadSignature"),
        "TRAILER_SIZE": integer("kPayloadTrailerSize"),
        "RESOURCE_TYPE": integer("kPayloadResourceType"),
        "RESOURCE_ID": integer("kPayloadResourceId"),
        "FRAME_HEADER": byte_list("kPayloadFrameHeader"),
        "FRAME_HEADER_NO_CHECKSUM": byte_list("kPayloadFrameHeaderNoChecksum"),
        "FRAME_WINDOW_LOG": integer("kPayloadFrameWindowLog"),
        "OUTPUT_WINDOW_BYTES": integer("kPayloadOutputWindowBytes"),
        "WRITE_CHUNK_BYTES": integer("kPayloadWriteChunkBytes"),
        "NAME_MAX_UNITS": integer("kPayloadNameMaxUnits"),
        "NAME_COMPONENT_MAX_UNITS": integer("kPayloadNameComponentMaxUnits"),
    }


_FORMAT = _read_header()
SIGNATURE = _FORMAT["SIGNATURE"]
TRAILER_SIZE = _FORMAT["TRAILER_SIZE"]
RESOURCE_TYPE = _FORMAT["RESOURCE_TYPE"]
RESOURCE_ID = _FORMAT["RESOURCE_ID"]
FRAME_HEADER = _FORMAT["FRAME_HEADER"]  # the packer's default, with a content checksum
FRAME_HEADER_NO_CHECKSUM = _FORMAT["FRAME_HEADER_NO_CHECKSUM"]  # with --no-checksum
FRAME_WINDOW_LOG = _FORMAT["FRAME_WINDOW_LOG"]
OUTPUT_WINDOW_BYTES = _FORMAT["OUTPUT_WINDOW_BYTES"]
WRITE_CHUNK_BYTES = _FORMAT["WRITE_CHUNK_BYTES"]
NAME_MAX_UNITS = _FORMAT["NAME_MAX_UNITS"]
NAME_COMPONENT_MAX_UNITS = _FORMAT["NAME_COMPONENT_MAX_UNITS"]


def wrap_frame(frame):
    """The payload resource around one zstd frame: signature, frame, trailer."""
    before = len(SIGNATURE) + len(frame)
    return SIGNATURE + frame + struct.pack("<Q", before)


def payload_resource(pe):
    """The bytes of the payload resource (its first language) in a pefile.PE whose
    resource directory is parsed, or None when there is none."""
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != RESOURCE_TYPE:
            continue
        for name_entry in type_entry.directory.entries:
            if name_entry.id == RESOURCE_ID:
                data = name_entry.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def payload_resource_of(path):
    """The payload resource of the executable at `path`, read with pefile."""
    import pefile
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    return payload_resource(pe)


def damage_frame_magic(path):
    """Overwrites the zstd frame's magic number in the payload resource of
    the executable at `path` with zeros, nothing else changed (a cached
    executable's mode record and digest stay): any decoding of it fails at
    once."""
    import pefile
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    offset = None
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries:
            if type_entry.id == RESOURCE_TYPE and name_entry.id == RESOURCE_ID:
                offset = pe.get_offset_from_rva(name_entry.directory.entries[0].data.struct.OffsetToData)
    pe.close()
    with open(path, "r+b") as f:
        f.seek(offset + len(SIGNATURE))
        f.write(b"\0\0\0\0")
