"""The cached mode's directories as the end-to-end tests see them from the Linux side:
the digest that names an executable's cache directory, the directories of one
application (its cache directory and the siblings beside it), and their removal."""
import os
import re
import shutil
import subprocess

MODE_LINE = re.compile(r"^mode: cached in \{LOCAL_APPDATA\}\\kestav-onefile\\(\S+)-([0-9a-f]{16})$", re.M)


def cached_digest(tool, exe):
    """The digest that `list` shows in a cached executable's mode line, or None."""
    listing = subprocess.run([tool, "list", exe], capture_output=True, text=True).stdout
    match = MODE_LINE.search(listing)
    return match.group(2) if match else None


def cache_siblings(cache_root, name):
    """The names in `cache_root` of the application whose main program is NAME: its
    cache directories and everything beside them ("NAME-..."), in any letter case."""
    if not os.path.isdir(cache_root):
        return []
    return sorted(n for n in os.listdir(cache_root) if n.lower().startswith(name.lower() + "-"))


def remove_cache_dirs(cache_root, name):
    """Removes everything that cache_siblings() names, never through a link."""
    for entry in cache_siblings(cache_root, name):
        path = os.path.join(cache_root, entry)
        if os.path.islink(path) or os.path.isfile(path):
            os.remove(path)
        else:
            shutil.rmtree(path, ignore_errors=True)
