"""Writes a zip archive whose bytes depend only on the files put in it: the
entries sorted by name, each folder above them as an entry of its own, one
fixed time for all, fixed permissions (0755 for .exe files and folders, 0644
for the rest) and no owner.

usage: write_zip.py OUT.zip EPOCH ARCHIVE_NAME=SOURCE_FILE...
EPOCH is the time of every entry, in seconds since 1970 (UTC); a zip holds
times from 1980 on, so an earlier one is taken as 1980-01-01."""
import os
import sys
import time
import zipfile

DOS_EPOCH = (1980, 1, 1, 0, 0, 0)


def entry(name, epoch, mode):
    stamp = max(time.gmtime(epoch)[:6], DOS_EPOCH)
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    output, epoch = argv[0], int(argv[1])
    files = dict(argument.split("=", 1) for argument in argv[2:])
    folders = {name[:i + 1] for name in files for i, c in enumerate(name) if c == "/"}
    temporary = output + ".partial"
    with zipfile.ZipFile(temporary, "w", compresslevel=9) as archive:
        for name in sorted(folders | set(files)):
            if name in folders:
                archive.writestr(entry(name, epoch, 0o40755), b"")
            else:
                with open(files[name], "rb") as source:
                    data = source.read()
                mode = 0o100755 if name.endswith(".exe") else 0o100644
                archive.writestr(entry(name, epoch, mode), data)
    os.replace(temporary, output)


if __name__ == "__main__":
    main(sys.argv[1:])
