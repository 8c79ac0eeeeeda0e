"""The attached payload's format for the Python tests and the bench, read from the one
header that the launcher and the packer compile (format/payload_format.h), the cached
mode's record fields from format/cache_format.h, and the one lookup of the payload
resource in an executable (with Debian's python3-pefile).

    sys.path.insert(0, "<repo>/tests/harness"); import payload_format
"""
import os
import re
import struct

FORMAT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "format")
HEADER = os.path.join(FORMAT_DIR, "payload_format.h")
CACHE_HEADER = os.path.join(FORMAT_DIR, "cache_format.h")


def _integer_reader(path, text):
    def integer(name):
        match = re.search(r"\b%s = (\w+);" % name, text)
        if not match:
            raise ValueError(f"{path}: no {name}")
        return int(match.group(1), 0)
    return integer


def _read_cache_header():
    with open(CACHE_HEADER, encoding="utf-8") as f:
        text = f.read()
    integer = _integer_reader(CACHE_HEADER, text)
    names = ["kCacheModeResourceId", "kCompletionVersion", "kCompletionVersionWithoutExecutable",
             "kCompletionVersionOffset", "kCompletionDigestOffset", "kCompletionBlockCountOffset",
             "kCompletionItemCountOffset", "kCompletionHeaderSize"]
    values = {name: integer(name) for name in names}
    match = re.search(r'\bkCompletionRecordName\[\] = u"([^"]+)";', text)
    if not match:
        raise ValueError(f"{CACHE_HEADER}: no kCompletionRecordName")
    values["kCompletionRecordName"] = match.group(1)
    return values


def _read_header():
    with open(HEADER, encoding="utf-8") as f:
        text = f.read()

    integer = _integer_reader(HEADER, text)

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
_CACHE = _read_cache_header()
# The completion record's head (format/cache_format.h): the earlier version,
# without the executable's path, beside the one written.
COMPLETION_VERSION_WITHOUT_EXECUTABLE = _CACHE["kCompletionVersionWithoutExecutable"]


def completion_texts(record):
    """The main program's name and the executable's path ("" for a record of
    the earlier version) of a completion record, and the offset where its
    blocks begin."""
    def text(at):
        units = struct.unpack_from("<I", record, at)[0]
        return record[at + 4:at + 4 + 2 * units].decode("utf-16-le"), at + 4 + 2 * units
    version = struct.unpack_from("<I", record, COMPLETION_VERSION_OFFSET)[0]
    main, at = text(COMPLETION_HEADER_SIZE)
    executable = ""
    if version != COMPLETION_VERSION_WITHOUT_EXECUTABLE:
        executable, at = text(at)
    return main, executable, at


def completion_record(record, main, executable):
    """`record` with its main program's name and executable's path replaced;
    executable None writes a record of the earlier version, without it."""
    _, _, blocks = completion_texts(record)
    def text(value):
        data = value.encode("utf-16-le")
        return struct.pack("<I", len(data) // 2) + data
    version = COMPLETION_VERSION if executable is not None else COMPLETION_VERSION_WITHOUT_EXECUTABLE
    head = bytearray(record[:COMPLETION_HEADER_SIZE])
    struct.pack_into("<I", head, COMPLETION_VERSION_OFFSET, version)
    return bytes(head) + text(main) + (text(executable) if executable is not None else b"") + record[blocks:]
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

# The cached mode's records (format/cache_format.h): field offsets and sizes.
CACHE_MODE_RESOURCE_ID = _CACHE["kCacheModeResourceId"]
COMPLETION_RECORD_NAME = _CACHE["kCompletionRecordName"]
COMPLETION_VERSION = _CACHE["kCompletionVersion"]
COMPLETION_VERSION_OFFSET = _CACHE["kCompletionVersionOffset"]
COMPLETION_DIGEST_OFFSET = _CACHE["kCompletionDigestOffset"]
COMPLETION_BLOCK_COUNT_OFFSET = _CACHE["kCompletionBlockCountOffset"]
COMPLETION_ITEM_COUNT_OFFSET = _CACHE["kCompletionItemCountOffset"]
COMPLETION_HEADER_SIZE = _CACHE["kCompletionHeaderSize"]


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


def resource_span(path, resource_id=RESOURCE_ID):
    """(file offset, size) of the resource RESOURCE_TYPE `resource_id` (its
    first language; default: the payload) in the executable at `path`."""
    import pefile
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    try:
        directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
        for type_entry in directory.entries if directory else []:
            if type_entry.id != RESOURCE_TYPE:
                continue
            for name_entry in type_entry.directory.entries:
                if name_entry.id == resource_id:
                    data = name_entry.directory.entries[0].data.struct
                    return pe.get_offset_from_rva(data.OffsetToData), data.Size
    finally:
        pe.close()
    raise ValueError(f"{path}: no resource {RESOURCE_TYPE}/{resource_id}")


def damage_frame_magic(path):
    """Overwrites the zstd frame's magic number in the payload resource of
    the executable at `path` with zeros, nothing else changed (a cached
    executable's mode record and digest stay): any decoding of it fails at
    once."""
    offset, _ = resource_span(path)
    with open(path, "r+b") as f:
        f.seek(offset + len(SIGNATURE))
        f.write(b"\0\0\0\0")
