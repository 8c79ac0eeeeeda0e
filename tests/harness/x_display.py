"""A display of its own for the tests that show real windows: Xvfb, the X
windows on it found by title, and a Wine prefix started with it (Wine's
desktop process keeps the display it was started with, so a prefix whose
desktop started without one cannot show a window)."""
import os
import subprocess


def start_xvfb(fbdir=None, size=(1024, 768)):
    """Xvfb on a display that it picks free itself, its screen kept as an
    XWD image in fbdir/Xvfb_screen0 when `fbdir` is given; (process, ":N")."""
    read_end, write_end = os.pipe()
    command = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % size, "-nolisten", "tcp"]
    if fbdir is not None:
        command += ["-fbdir", fbdir]
    xvfb = subprocess.Popen(command, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def x_windows_named(display, title, visible_only=False):
    """The ids of the X windows titled exactly `title` on `display`."""
    command = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", "^%s$" % title]
    result = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ, DISPLAY=display))
    return result.stdout.split()


def prefix_on_display(wine_run, folder, display):
    """The environment of a Wine prefix of its own in `folder`, made now with
    `display` (about 10 s)."""
    env = dict(os.environ, KESTAV_WINE_DISPLAY=display, KESTAV_WINE_PREFIX=os.path.join(folder, "wineprefix"))
    subprocess.run([wine_run, "cmd", "/c", "exit 0"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    return env
