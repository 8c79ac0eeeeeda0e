#!/usr/bin/env python3
"""Reads a PE image that the packer's resource writer made with Debian's
python3-pefile and checks it against the image it was made from.

usage: check_resources.py [--dropped TYPE,...] INPUT OUTPUT RESOURCE [TYPE ID]
  INPUT     the image before (any PE file)
  OUTPUT    the image after
  RESOURCE  the bytes that TYPE/ID (default RT_RCDATA 27) must hold
  --dropped resource types that OUTPUT must not hold at all (the stub's icon
            and version information, for a main program without them)
Checks: every resource of INPUT other than TYPE/ID is in OUTPUT byte for
byte, TYPE/ID exists in the neutral language only and holds RESOURCE, the
checksum is the one pefile computes, there is no certificate table,
SizeOfImage and the sections respect the alignments, and the file ends
where the last section's raw data ends (or where INPUT's kept data ends).
Prints one line per failed check; exit status 1 when there is any.
"""
import sys

import pefile

import payload_format

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def resources(pe):
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        type_key = type_entry.id if type_entry.name is None else str(type_entry.name)
        for name_entry in type_entry.directory.entries:
            name_key = name_entry.id if name_entry.name is None else str(name_entry.name)
            for lang_entry in name_entry.directory.entries:
                data = lang_entry.data.struct
                found[(type_key, name_key, lang_entry.id)] = pe.get_data(data.OffsetToData, data.Size)
    return found


def main():
    arguments = sys.argv[1:]
    dropped = set()
    if arguments[:1] == ["--dropped"]:
        dropped = {int(t) for t in arguments[1].split(",")}
        arguments = arguments[2:]
    before_path, after_path, resource_path = arguments[0:3]
    rtype, rid = (int(arguments[3]), int(arguments[4])) if len(arguments) > 4 else (payload_format.RESOURCE_TYPE, payload_format.RESOURCE_ID)
    before = pefile.PE(before_path)
    after = pefile.PE(after_path)
    payload = open(resource_path, "rb").read()

    old = resources(before)
    new = resources(after)
    for key in new:
        check(key[0] not in dropped, f"resource {key} is still there")
    old = {k: v for k, v in old.items() if k[0] not in dropped}
    for key, data in old.items():
        if key[0] == rtype and key[1] == rid:
            continue
        check(key in new, f"resource {key} is missing")
        check(new.get(key) == data, f"resource {key} changed")
    ours = {k: v for k, v in new.items() if k[0] == rtype and k[1] == rid}
    check(list(ours) == [(rtype, rid, 0)], f"{rtype}/{rid} languages: {sorted(ours)}")
    check(ours.get((rtype, rid, 0)) == payload,
          f"{rtype}/{rid} holds {len(ours.get((rtype, rid, 0), b''))} bytes, not the {len(payload)} given")
    check(len(new) == len({k for k in old if not (k[0] == rtype and k[1] == rid)}) + 1,
          "resources were added or lost")

    opt = after.OPTIONAL_HEADER
    check(opt.CheckSum == after.generate_checksum(),
          f"checksum {opt.CheckSum:#x}, pefile computes {after.generate_checksum():#x}")
    security = opt.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    check(security.VirtualAddress == 0 and security.Size == 0, "a certificate table remains")
    sa, fa = opt.SectionAlignment, opt.FileAlignment
    last_end = 0
    for s in after.sections:
        check(s.VirtualAddress % sa == 0, f"section {s.Name} VA not aligned")
        check(s.PointerToRawData % fa == 0, f"section {s.Name} raw pointer not aligned")
        check(s.SizeOfRawData % fa == 0, f"section {s.Name} raw size not aligned")
        last_end = max(last_end, s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData))
    check(opt.SizeOfImage == (last_end + sa - 1) // sa * sa,
          f"SizeOfImage {opt.SizeOfImage:#x}, sections end at {last_end:#x}")
    rsrc = opt.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    last = max(after.sections, key=lambda s: s.VirtualAddress)
    check(rsrc.VirtualAddress == last.VirtualAddress, "the resource directory is not in the last section")
    check(len(after.__data__) == last.PointerToRawData + last.SizeOfRawData,
          "the file does not end with the resource section")
    check(after.FILE_HEADER.NumberOfSections in (before.FILE_HEADER.NumberOfSections,
                                                  before.FILE_HEADER.NumberOfSections + 1),
          "the number of sections changed by more than one")
    # Everything that the image maps apart from the resource section is unchanged.
    for old_section in before.sections:
        match = [s for s in after.sections if s.VirtualAddress == old_section.VirtualAddress]
        if old_section.VirtualAddress == last.VirtualAddress:
            continue
        check(len(match) == 1 and match[0].get_data() == old_section.get_data(),
              f"section {old_section.Name} changed")
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
