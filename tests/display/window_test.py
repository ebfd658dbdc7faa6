#!/usr/bin/env python3
"""The simulator's live window (--window).

    window_test.py QUILLON TOOLS headless   without a display server --window says why there
                                            is no window and the board runs on
    window_test.py QUILLON TOOLS xvfb       under Xvfb, a screenshot of the window (xwd) shows
                                            each panel at its zoom exactly as the panel's PNG,
                                            before and after a second refresh; closed as a
                                            window manager closes it, it goes and the board
                                            runs on to a clean end. Skipped (77) without
                                            Xvfb, xwd or SDL2's 32-bit library.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

exe, tools, mode = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, tools)
sys.path.insert(0, os.path.dirname(__file__))
from common import Image, expect, finish  # noqa: E402
from workbench import Workbench  # noqa: E402

SKIP = 77

WIRING = """
[[spi_panel]]
name = "tft"
cs = "GP17"
dc = "GP20"
width = 64
height = 48

[[i2c_oled]]
name = "oled"
address = 0x3C

[[button]]
name = "go"
pin = "GP14"
"""

PROGRAM = """
import board, busdisplay, digitalio, displayio, fourwire, microcontroller, vectorio
pin = microcontroller.pin
button = digitalio.DigitalInOut(board.GP14)
button.switch_to_input(pull=digitalio.Pull.UP)
bus = fourwire.FourWire(board.SPI0(), command=pin.PGPIO0_20, chip_select=pin.PGPIO0_17)
INIT = b"\\x01\\x80\\x05\\x11\\x80\\x05\\x3a\\x01\\x55\\x36\\x01\\x00\\x29\\x00"
d = busdisplay.BusDisplay(bus, INIT, width=64, height=48, auto_refresh=False)
p = displayio.Palette(4)
p[0] = 0x2040A0
p[1] = 0xFF8000
p[2] = 0x00FF00
p[3] = 0xFFFFFF
root = displayio.Group()
back = displayio.Bitmap(64, 48, 4)
root.append(displayio.TileGrid(back, pixel_shader=p))
box = vectorio.Rectangle(pixel_shader=p, width=20, height=12, x=5, y=6, color_index=1)
root.append(box)
root.append(vectorio.Circle(pixel_shader=p, radius=9, x=44, y=30, color_index=2))
d.root_group = root
d.refresh()
print("shown")
while button.value:
    pass
box.color_index = 3
d.refresh()
while not button.value:
    pass
print("done")
"""


def zoom(w, h):
    """The window's zoom for a panel of w x h: the largest of 1 to 8 within 480 pixels."""
    return max(1, min(8, 480 // max(w, h)))


def read_xwd(path):
    """An X window dump of the screen as {(x, y): (r, g, b)} access: returns (w, h, pixel)."""
    data = open(path, "rb").read()
    f = struct.unpack(">25I", data[:100])
    header, width, height = f[0], f[4], f[5]
    byte_order, bpp, line = f[7], f[11], f[12]
    masks = f[14:17]
    ncolors = f[19]
    start = header + ncolors * 12
    order = "little" if byte_order == 0 else "big"
    step = bpp // 8

    def channel(v, mask):
        shift = (mask & -mask).bit_length() - 1
        return (v & mask) >> shift

    def pixel(x, y):
        at = start + y * line + x * step
        v = int.from_bytes(data[at:at + step], order)
        return tuple(channel(v, m) for m in masks)

    return width, height, pixel


def close_window(display, title):
    """Asks the window whose title starts with `title` to close, as a window manager does
    (WM_DELETE_WINDOW), through Xlib (libX11, which xwd needs too); true when one was found."""
    import ctypes
    import ctypes.util
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    ulong_p = ctypes.POINTER(ctypes.c_ulong)
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ulong_p, ulong_p, ctypes.POINTER(ulong_p),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

    d = x.XOpenDisplay(display.encode())
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    kids, n = ulong_p(), ctypes.c_uint()
    x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                 ctypes.byref(n))
    found = False
    for i in range(n.value):
        name = ctypes.c_char_p()
        if x.XFetchName(d, kids[i], ctypes.byref(name)) and name.value and name.value.startswith(title.encode()):
            e = ClientMessage(type=33, window=kids[i], format=32, message_type=x.XInternAtom(d, b"WM_PROTOCOLS", 0))
            e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
            x.XSendEvent(d, kids[i], 0, 0, ctypes.byref(e))
            found = True
    x.XFlush(d)
    x.XCloseDisplay(d)
    return found


def headless():
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "wiring.toml"), "w") as f:
            f.write(WIRING.split("[[button]]")[0])
        with open(os.path.join(d, "prog.py"), "w") as f:
            f.write("print('the board runs')\n")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        r = subprocess.run([exe, "--window", "--wiring", "wiring.toml", "run", "prog.py"], cwd=d, env=env,
                           capture_output=True, text=True, timeout=60)
        expect("status", r.returncode, 0)
        expect("output", r.stdout.replace("\r\n", "\n"), "the board runs\n")
        expect("says why", "quillon: --window: " in r.stderr and "the board runs without a window" in r.stderr, True)
        # And with a display named that is not there.
        env["DISPLAY"] = ":%d" % (900 + os.getpid() % 90)
        r = subprocess.run([exe, "--window", "--wiring", "wiring.toml", "run", "prog.py"], cwd=d, env=env,
                           capture_output=True, text=True, timeout=60)
        expect("status, no server", r.returncode, 0)
        expect("output, no server", r.stdout.replace("\r\n", "\n"), "the board runs\n")
        expect("says why, no server", "the board runs without a window" in r.stderr, True)
        # A zoom out of range is refused as the other options are.
        r = subprocess.run([exe, "--window-zoom", "0", "run", "prog.py"], cwd=d, capture_output=True, text=True,
                           timeout=60)
        expect("bad zoom", (r.returncode, "--window-zoom takes a zoom from 1 to 16" in r.stderr), (2, True))
    finish("window without a display:")


def compare(what, shot, png, x0, y0, z):
    im = Image.open(png).convert("RGB")
    w, h = im.size
    bad = 0
    for y in range(h * z):
        for x in range(w * z):
            if shot(x0 + x, y0 + y) != im.getpixel((x // z, y // z)):
                bad += 1
    return bad


def xvfb():
    if not shutil.which("Xvfb") or not shutil.which("xwd"):
        print("skipped: Xvfb and xwd are needed (Debian's xvfb and x11-apps)")
        return SKIP
    with tempfile.TemporaryDirectory() as d:
        rfd, wfd = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                   "-noreset"],
                                  pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        number = os.read(rfd, 16).decode().strip()
        os.close(rfd)
        try:
            return under_server(d, ":" + number)
        finally:
            server.terminate()
            server.wait(timeout=10)


def under_server(d, display):
    with open(os.path.join(d, "wiring.toml"), "w") as f:
        f.write(WIRING)
    with open(os.path.join(d, "prog.py"), "w") as f:
        f.write(PROGRAM)
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    # Whether this simulator can open a window here at all: SDL2's library may be missing.
    with open(os.path.join(d, "probe.py"), "w") as f:
        f.write("print('probe')\n")
    probe = subprocess.run([exe, "--window", "--wiring", "wiring.toml", "run", "probe.py"], cwd=d, env=env,
                           capture_output=True, text=True, timeout=60)
    if "SDL2 is not installed" in probe.stderr:
        print("skipped: SDL2's 32-bit library is needed (Debian's libsdl2-2.0-0:i386)")
        return SKIP
    expect("probe", (probe.returncode, probe.stderr), (0, ""))
    control = os.path.join(d, "bench.sock")
    proc = subprocess.Popen([exe, "--window", "--wiring", "wiring.toml", "--bench", control, "--display", d,
                             "run", "prog.py"], cwd=d, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        return watch(d, display, proc)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def watch(d, display, proc):
    control = os.path.join(d, "bench.sock")
    line = proc.stdout.readline()
    if line.strip() != "shown":
        out, err = proc.communicate(timeout=30)
        expect("program started", (line + out, err), ("shown\n", ""))
        finish("window under Xvfb:")
    bench = Workbench(control)
    shot = os.path.join(d, "screen.xwd")

    def screen():
        """The screen's pixel function. xwd reads each window with a visual of its own too, and
        fails when one goes while it reads (the closing below): then it tries again."""
        for _ in range(50):
            r = subprocess.run(["xwd", "-root", "-silent", "-display", display, "-out", shot], timeout=30,
                               stderr=subprocess.PIPE, text=True)
            if r.returncode == 0:
                return read_xwd(shot)[2]
            time.sleep(0.02)
        sys.exit("xwd fails on %s: %s" % (display, r.stderr))
    panels = [("tft", 64, 48), ("oled", 128, 64)]

    def window_matches(tag):
        """The window against the panels' PNGs, written now; retried until the window has drawn."""
        pngs = []
        for name, _, _ in panels:
            png = os.path.join(d, "%s-%s.png" % (name, tag))
            bench.command("snapshot %s %s" % (name, png))
            pngs.append(png)
        bad = None
        for _ in range(200):
            pixel = screen()
            x, bad = 8, []
            for (name, w, h), png in zip(panels, pngs):
                z = zoom(w, h)
                n = compare(name, pixel, png, x, 8, z)
                if n:
                    bad.append("%s: %d pixels differ" % (name, n))
                x += w * z + 8
            if pixel(0, 0) != (0x30, 0x30, 0x30):
                bad.append("the margin is %r" % (pixel(0, 0),))
            if not bad:
                return
            time.sleep(0.05)
        expect("window shows the panels (%s)" % tag, bad, [])

    window_matches("first")
    # The PNG is the panel: the box is orange before the second refresh.
    expect("box before", bench.command("pixel tft 10 10"), "0xff8200")
    bench.command("press go")
    for _ in range(500):
        if bench.command("pixel tft 10 10") == "0xffffff":
            break
        time.sleep(0.01)
    expect("box after", bench.command("pixel tft 10 10"), "0xffffff")
    window_matches("second")
    # Closed as a window manager closes it, the window goes and the board runs on.
    expect("window found", close_window(display, "Quillon: tft oled"), True)
    for _ in range(200):
        gone = screen()(0, 0) != (0x30, 0x30, 0x30)
        if gone:
            break
        time.sleep(0.05)
    expect("window gone", gone, True)
    bench.command("release go")
    out, err = proc.communicate(timeout=30)
    bench.close()
    expect("program", (proc.returncode, out.replace("\r\n", "\n")), (0, "done\n"))
    expect("stderr", err.replace("\r\n", "\n"), "quillon: the window is closed; the board runs on\n")
    finish("window under Xvfb:")
    return 0


if mode == "headless":
    headless()
else:
    sys.exit(xvfb())
