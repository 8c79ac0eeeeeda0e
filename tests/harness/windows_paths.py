"""Paths as the programs under the build's Wine see them."""
import getpass
import os
import re


def windows_path(path):
    """`path` as a Windows program under Wine sees it: on drive Z:, backslashes."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_prefix(wine_run):
    """The Wine prefix that the build's wine-run script uses."""
    return re.search(r"WINEPREFIX='([^']+)'", open(wine_run).read()).group(1)


def cache_root(wine_run):
    """The cached mode's folder for the user of the build's Wine prefix."""
    return os.path.join(wine_prefix(wine_run), "drive_c", "users", getpass.getuser(), "AppData", "Local",
                        "kestav-onefile")
