#!/usr/bin/env python3
"""E-paper, memory LCD and frame-buffer displays from outside: the simulated e-paper panel's
PNG after a refresh in both planes (the busy line held for the wiring file's refresh time), the
memory LCD's rows and VCOM after each swap, and a frame buffer written by a provider in Python;
pictures read back with Pillow and compared with the scene the test computes."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from common import Image, expect, finish, run  # noqa: E402

exe = sys.argv[1]

EPD_WIRING = """
[[epaper_panel]]
name = "epd"
cs = "GP17"
dc = "GP20"
busy = "GP21"
width = %d
height = %d
refresh_ms = 300
"""

EPD_SETUP = """
import board, displayio, fourwire, epaperdisplay, microcontroller, time, gc
pin = microcontroller.pin
spi = board.SPI0()
bus = fourwire.FourWire(spi, command=pin.PGPIO0_20, chip_select=pin.PGPIO0_17)
START = bytearray(b"\\x12\\x80\\x0a\\x11\\x01\\x03\\x3c\\x01\\x05")
STOP = bytearray(b"\\x10\\x01\\x01")
WINDOWS = dict(set_column_window_command=0x44, set_row_window_command=0x45,
               set_current_column_command=0x4E, set_current_row_command=0x4F)
def scene(w, h):
    p = displayio.Palette(3)
    p[0] = 0xFFFFFF; p[1] = 0x000000; p[2] = 0xFF0000
    b = displayio.Bitmap(w, h, 3)
    for y in range(h):
        for x in range(w):
            b[x, y] = (x // 8 + y // 4) % 3
    g = displayio.Group()
    g.append(displayio.TileGrid(b, pixel_shader=p))
    return g, b
"""

EPD_COLORS = [(255, 255, 255), (0, 0, 0), (255, 0, 0)]


def epd_reference(x, y):
    return EPD_COLORS[(x // 8 + y // 4) % 3]


def compare(what, png, reference, w, h):
    im = Image.open(png).convert("RGB")
    expect(what + " size", im.size, (w, h))
    bad = [(x, y) for y in range(h) for x in range(w) if im.getpixel((x, y)) != reference(x, y)]
    if bad:
        x, y = bad[0]
        expect("%s: %d pixels differ, first at (%d, %d)" % (what, len(bad), x, y), im.getpixel((x, y)), reference(x, y))


def commands(log):
    return [line.split()[1] for line in open(log) if line.startswith("cmd ")]


def epaper_two_planes(folder):
    """A tri-colour refresh: black and colour planes, busy for the panel's time, then the
    picture; a second refresh too soon is refused; the sequences sent are the display's own
    copies, whatever the program does to its buffers afterwards."""
    out = run(exe, folder, EPD_SETUP + """
d = epaperdisplay.EPaperDisplay(bus, START, STOP, width=64, height=32, ram_width=64, ram_height=32,
    write_black_ram_command=0x24, write_color_ram_command=0x26, highlight_color=0xFF0000,
    refresh_display_command=0x20, busy_pin=pin.PGPIO0_21, seconds_per_frame=0.5, **WINDOWS)
print(d.time_to_refresh, d.busy)
START[:] = b"\\xaa" * len(START)
STOP[:] = b"\\xaa" * len(STOP)
del START, STOP
gc.collect()
junk = [bytearray(b"\\xaa" * 64) for i in range(50)]
g, b = scene(64, 32)
d.root_group = g
t = time.monotonic()
d.refresh()
print("busy", d.busy, 0 < d.time_to_refresh <= 0.6)
try:
    d.refresh()
except RuntimeError as e:
    print(e)
while d.busy:
    pass
print("refresh took", time.monotonic() - t >= 0.25)
while d.time_to_refresh:
    pass
b[0, 0] = 2
spi.try_lock()
try:
    d.refresh()
except RuntimeError as e:
    print("bus busy:", e)
spi.unlock()
d.refresh()
while d.busy:
    pass
""", EPD_WIRING % (64, 32), display=folder)
    expect("e-paper output", out.splitlines(), [
        "0.0 False", "busy True True", "Refresh too soon", "refresh took True", "bus busy: Refresh too soon"])
    compare("e-paper", os.path.join(folder, "epd.png"), lambda x, y: (255, 0, 0) if (x, y) == (0, 0)
            else epd_reference(x, y), 64, 32)
    log = os.path.join(folder, "epd.log")
    cmds = commands(log)
    # Start (reset, entry mode, border), the window, the refresh, stop: never the 0xAA fill.
    expect("e-paper first update", cmds[:10], ["12", "11", "3c", "44", "4e", "45", "4f", "44", "4e", "45"])
    expect("e-paper refresh and stop", [c for c in cmds if c in ("20", "10", "aa")], ["20", "10", "20", "10"])
    writes = [line.split() for line in open(log) if line.split()[0] in ("black", "color")]
    expect("e-paper planes", [(w[0], int(w[3])) for w in writes],
           [("black", 256), ("color", 256), ("black", 1), ("color", 1)])
    ignored = [line for line in open(log) if line.startswith("ignored")]
    expect("e-paper commands while busy", ignored, [])


def epaper_tall(folder):
    """A black-and-white panel taller than 255 rows: two-byte little-endian row bounds, and a
    refresh command given as an integer (sent with no data). Without a busy pin the display
    counts `refresh_time` before the stop sequence, so nothing reaches the panel while busy."""
    out = run(exe, folder, EPD_SETUP + """
d = epaperdisplay.EPaperDisplay(bus, START, STOP, width=16, height=300, ram_width=16, ram_height=300,
    write_black_ram_command=0x24, refresh_display_command=0x20, refresh_time=0.4,
    address_little_endian=True, **WINDOWS)
p = displayio.Palette(2)
p[0] = 0xFFFFFF; p[1] = 0x000000
b = displayio.Bitmap(16, 300, 2)
for y in range(300):
    b[y % 16, y] = 1
g = displayio.Group()
g.append(displayio.TileGrid(b, pixel_shader=p))
d.root_group = g
t = time.monotonic()
d.refresh()
while d.busy:
    pass
print(time.monotonic() - t >= 0.35)
""", EPD_WIRING % (16, 300), display=folder)
    expect("refresh time without a busy pin", out.split(), ["True"])
    log = os.path.join(folder, "epd.log")
    expect("tall e-paper commands while busy", [line for line in open(log) if line.startswith("ignored")], [])
    expect("tall e-paper refresh and stop", [c for c in commands(log) if c in ("20", "10")], ["20", "10"])
    compare("tall e-paper", os.path.join(folder, "epd.png"),
            lambda x, y: (0, 0, 0) if x == y % 16 else (255, 255, 255), 16, 300)


SHARP_WIRING = """
[[memory_lcd]]
name = "sharp"
cs = "GP22"
width = %d
height = %d
"""

SHARP_SETUP = """
import board, displayio, framebufferio, sharpdisplay, microcontroller
spi = board.SPI0()
fb = sharpdisplay.SharpMemoryFramebuffer(spi, microcontroller.pin.PGPIO0_22, %d, %d)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
p = displayio.Palette(2)
p[0] = 0xFFFFFF; p[1] = 0x000000
"""


def sharp_transfers(log):
    """The transfers of a memory LCD log: [(lines written, VCOM level at the end)]."""
    transfers, lines = [], []
    for line in open(log):
        f = line.split()
        if f[0] == "line":
            lines.append(int(f[1]))
        elif f[0] == "end":
            transfers.append((lines, int(f[2])))
            lines = []
    return transfers


def sharp_rows(folder, w, h):
    """The memory LCD: the buffer's layout, every row on the first swap, only the changed row
    after, VCOM alternating; a swap that finds the bus taken keeps its rows for the next."""
    out = run(exe, folder, SHARP_SETUP % (w, h) + """
m = memoryview(fb)
print(len(m), hex(m[0]), hex(m[1]), hex(m[1 + %d]))
b = displayio.Bitmap(%d, %d, 2)
for y in range(0, %d, 3):
    for x in range(y %% %d):
        b[x, y] = 1
g = displayio.Group()
g.append(displayio.TileGrid(b, pixel_shader=p))
d.root_group = g
d.refresh()
b[5, 10] = 1
d.refresh()
b[1, 20] = 1
spi.try_lock()
d.refresh()
spi.unlock()
d.refresh()
""" % ((w + 7) // 8 + 2, w, h, h, w), SHARP_WIRING % (w, h), display=folder)
    stride = (w + 7) // 8 + 2
    expect("sharp %dx%d buffer" % (w, h), out.split(), [str(stride * h + 2), "0x80", "0x80", "0x40"])
    transfers = sharp_transfers(os.path.join(folder, "sharp.log"))
    expect("sharp %dx%d lines" % (w, h), [t[0] for t in transfers], [list(range(h)), [10], [20]])
    expect("sharp %dx%d vcom" % (w, h), [t[1] for t in transfers], [1, 0, 1])

    def reference(x, y):
        black = (y % 3 == 0 and x < y % w) or (x, y) in ((5, 10), (1, 20))
        return (0, 0, 0) if black else (255, 255, 255)
    compare("sharp %dx%d" % (w, h), os.path.join(folder, "sharp.png"), reference, w, h)


def python_framebuffer(folder):
    """A provider written in Python: 16-bit pixels land in its buffer after the offset, and
    swapbuffers gets the changed rows as a bit mask."""
    out = run(exe, folder, """
import displayio, framebufferio
class FB:
    def __init__(self):
        self.buf = bytearray(3 + 10 * 7 * 2)
        self.swaps = []
    def get_bufinfo(self): return self.buf
    def swapbuffers(self, rows): self.swaps.append(bytes(rows).hex())
    def deinit(self): print("deinit")
    def get_width(self): return 10
    def get_height(self): return 7
    def get_first_pixel_offset(self): return 3
fb = FB()
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
p = displayio.Palette(3)
p[0] = 0x000000; p[1] = 0xFF0000; p[2] = 0x0000FF
b = displayio.Bitmap(10, 7, 3)
b[1, 0] = 1
b[9, 6] = 2
g = displayio.Group()
g.append(displayio.TileGrid(b, pixel_shader=p))
d.root_group = g
d.refresh()
b[3, 2] = 1
d.refresh()
print(fb.swaps)
print(fb.buf.hex())
try:
    d.brightness = 0.5
except RuntimeError as e:
    print(e)
try:
    framebufferio.FramebufferDisplay(object())
except TypeError as e:
    print("TypeError")
displayio.release_displays()
""")
    lines = out.splitlines()
    expect("provider swaps", lines[0], "['7f', '04']")
    buf = bytearray(3 + 140)
    for x, y, v in ((1, 0, 0xF800), (9, 6, 0x001F), (3, 2, 0xF800)):
        at = 3 + (y * 10 + x) * 2
        buf[at:at + 2] = v.to_bytes(2, "little")
    expect("provider pixels", lines[1], buf.hex())
    expect("provider rest", lines[2:], ["Brightness not adjustable", "TypeError", "deinit"])


def errors(folder):
    """Bad arguments give their messages and leave the slots free for the next try."""
    out = run(exe, folder, EPD_SETUP + """
import framebufferio, sharpdisplay
def epd(start=b"", stop=b"", **kw):
    args = dict(width=16, height=16, ram_width=16, ram_height=16, write_black_ram_command=0x24,
                refresh_display_command=0x20)
    args.update(kw)
    return epaperdisplay.EPaperDisplay(bus, start, stop, **args)
class Short:
    def get_bufinfo(self): return bytearray(10)
    def swapbuffers(self, rows): pass
    def deinit(self): pass
    def get_width(self): return 8
    def get_height(self): return 8
for make in (lambda: epd(b"\\x12\\x05\\x00"), lambda: epd(stop=b"\\x10"), lambda: epd(rotation=45),
             lambda: epd(refresh_display_command=1.5), lambda: epd(refresh_display_command=b"\\x20\\x81"),
             lambda: framebufferio.FramebufferDisplay(Short()),
             lambda: sharpdisplay.SharpMemoryFramebuffer(spi, microcontroller.pin.PGPIO0_22, 400, 256)):
    try:
        make()
        print("made")
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
d = epd(b"\\x12\\x80\\x01", two_byte_sequence_length=False)
try:
    epd()
except RuntimeError as e:
    print(e)
""", EPD_WIRING % (16, 16), display=folder)
    expect("errors", out.splitlines(), [
        "ValueError Invalid start_sequence", "ValueError Invalid stop_sequence",
        "ValueError Display rotation must be in 90 degree increments",
        "ValueError Invalid refresh_display_command", "ValueError Invalid refresh_display_command",
        "ValueError framebuffer length must be >= 128",
        "ValueError height must be 1-255", "Too many displays"])


with tempfile.TemporaryDirectory() as tmp:
    for i, case in enumerate([errors, epaper_two_planes, epaper_tall, lambda f: sharp_rows(f, 400, 240),
                              lambda f: sharp_rows(f, 144, 168), python_framebuffer]):
        folder = os.path.join(tmp, str(i))
        os.mkdir(folder)
        case(folder)
finish("display.epaper")
