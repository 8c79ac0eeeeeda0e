#!/usr/bin/env python3
"""Reads the launcher stub back with tools no one here wrote (binutils'
objdump for the headers and imports, Debian's python3-pefile for the
resources) and checks every value the stub must carry.

usage: check_stub.py OBJDUMP STUB COMPANY PRODUCT DESCRIPTION COPYRIGHT MANIFEST_NAME
Prints one line per failed check and exits 1 when there is any.
"""
import re
import struct
import subprocess
import sys
import os
import xml.etree.ElementTree as ET

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import payload_format  # noqa: E402

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def check_headers_and_imports(objdump, stub):
    text = subprocess.run([objdump, "-p", stub], check=True, capture_output=True,
                          text=True).stdout
    check(re.search(r"^Magic\s+020b\s+\(PE32\+\)", text, re.M), "not PE32+")
    check(re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", text, re.M),
          "not the Windows GUI subsystem")
    header = subprocess.run([objdump, "-f", stub], check=True, capture_output=True,
                            text=True).stdout
    check("architecture: i386:x86-64" in header, "not x86-64")
    # Page-aligned sections, so that a loader can map the payload from the
    # file rather than read it into private memory.
    check(re.search(r"^FileAlignment\s+00001000$", text, re.M), "file alignment is not 4096")
    dlls = set(re.findall(r"DLL Name: (\S+)", text))
    # Exactly these, each one of the system's KnownDLLs, which the loader
    # maps from the system's own copy and never searches for, so a DLL
    # planted beside the executable cannot stand in for one of them (the
    # image carries no DependentLoadFlags; GNU ld cannot set them). ADVAPI32
    # for the token and security descriptor calls. SHELL32 is not imported:
    # it is loaded by full path from the system folder when a launch first
    # needs it (a shell folder), after the DLL search has
    # been restricted, so that a cached launch that runs at once never loads
    # it, and its own imports are never searched for beside the executable
    # at process start.
    expected = {"KERNEL32.dll", "ADVAPI32.dll", "msvcrt.dll"}
    check(dlls == expected, f"imports {sorted(dlls)}, not exactly {sorted(expected)}")
    # The Unicode start-up code builds the wide argument vector with
    # __wgetmainargs; the narrow one would import __getmainargs.
    check(re.search(r"\s__wgetmainargs$", text, re.M), "no Unicode start-up (__wgetmainargs)")
    check(not re.search(r"\s__getmainargs$", text, re.M), "narrow start-up (__getmainargs)")


def resources(pe):
    """{(type, id, language): bytes} of every resource."""
    found = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for id_entry in type_entry.directory.entries:
            for lang_entry in id_entry.directory.entries:
                data = lang_entry.data.struct
                found[(type_entry.id, id_entry.id, lang_entry.id)] = pe.get_data(
                    data.OffsetToData, data.Size)
    return found


def check_version(pe, company, product, description, copyright_text):
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (0x00010003, 0), "file version not 1.3.0.0")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x00010003, 0),
          "product version not 1.3.0.0")
    check(fixed.FileFlagsMask == 0x3F, f"flag mask {fixed.FileFlagsMask:#x}")
    check(fixed.FileFlags == 0, f"file flags {fixed.FileFlags:#x}")
    check(fixed.FileOS == 4, f"file OS {fixed.FileOS:#x}, not VOS__WINDOWS32")
    check(fixed.FileType == 1, f"file type {fixed.FileType}, not VFT_APP")
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry)
    check([t.LangID for t in tables] == [b"000004b0"], "string table key is not 000004b0 alone")
    expected = {
        b"CompanyName": company, b"ProductName": product, b"InternalName": product,
        b"OriginalFilename": product + ".exe", b"FileVersion": "1.3.0.0",
        b"ProductVersion": "1.3.0.0", b"FileDescription": description,
        b"LegalCopyright": copyright_text,
    }
    if tables:
        got = {k: v.decode("utf-8") for k, v in tables[0].entries.items()}
        check(got == {k: v for k, v in expected.items()},
              f"string table {got} != {expected}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], f"translation {translations}")


def check_icon(found):
    group = found.get((RT_GROUP_ICON, 1, 0))
    check(group is not None, "no RT_GROUP_ICON 1, neutral")
    if group is None:
        return
    reserved, kind, count = struct.unpack_from("<HHH", group)
    check((reserved, kind, count) == (0, 1, 1), f"group header {(reserved, kind, count)}")
    width, height, colors, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
    check((width, height, bits, icon_id) == (48, 48, 32, 1),
          f"group entry {width}x{height} {bits} bpp, image {icon_id}")
    image = found.get((RT_ICON, 1, 0))
    check(image is not None and len(image) == size, "RT_ICON 1 missing or of another size")
    if image:
        _, w, h, _, bpp = struct.unpack_from("<IiiHH", image)
        check((w, h, bpp) == (48, 96, 32), f"icon image {w}x{h}/2 at {bpp} bpp")
    icons = [k for k in found if k[0] == RT_ICON]
    check(icons == [(RT_ICON, 1, 0)], f"icon images {icons}")


def check_manifest(found, name):
    data = found.get((RT_MANIFEST, 1, 0))
    check(data is not None, "no RT_MANIFEST 1, neutral")
    if data is None:
        return
    root = ET.fromstring(data)
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "c": "urn:schemas-microsoft-com:compatibility.v1",
          "ws": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}
    identity = root.find("v1:assemblyIdentity", ns)
    check(identity is not None and identity.attrib == {"type": "win32", "name": name,
                                                      "version": "1.0.0.0"},
          f"assembly identity {None if identity is None else identity.attrib}")
    level = root.find(".//v3:requestedExecutionLevel", ns)
    check(level is not None and level.attrib == {"level": "asInvoker", "uiAccess": "false"},
          "execution level is not asInvoker without uiAccess")
    long_paths = root.find(".//ws:longPathAware", ns)
    check(long_paths is not None and long_paths.text == "true", "not longPathAware")
    ids = [e.attrib.get("Id") for e in root.findall(".//c:supportedOS", ns)]
    check(len(ids) == 5 and set(ids) == SUPPORTED_OS, f"supportedOS {ids}")


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    objdump, stub, company, product, description, copyright_text, manifest_name = sys.argv[1:]
    check_headers_and_imports(objdump, stub)
    pe = pefile.PE(stub)
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") or not hasattr(pe, "VS_FIXEDFILEINFO"):
        print("FAILED: no resources or no version information")
        sys.exit(1)
    found = resources(pe)
    check(all(lang == 0 for (_, _, lang) in found), f"non-neutral resources: {sorted(found)}")
    check(sorted({(t, i) for (t, i, _) in found}) ==
          sorted({(RT_ICON, 1), (RT_GROUP_ICON, 1), (RT_VERSION, 1), (RT_MANIFEST, 1)}),
          f"resources {sorted(found)}")
    check((payload_format.RESOURCE_TYPE, payload_format.RESOURCE_ID, 0) not in found, "the stub carries a payload")
    check_version(pe, company, product, description, copyright_text)
    check_icon(found)
    check_manifest(found, manifest_name)
    for failure in failures:
        print("FAILED:", failure)
    print("stub checks:", "failed" if failures else "passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
