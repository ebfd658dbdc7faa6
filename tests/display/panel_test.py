#!/usr/bin/env python3
"""Scenes on the simulated panels, read back from their PNGs with Pillow and compared pixel by
pixel with pictures this test computes from the same scene description; the wire log shows
that a change sends only its area and a full refresh sends every pixel once."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from common import Image, expect, finish, run  # noqa: E402

exe = sys.argv[1]

SPI_WIRING = """
[[spi_panel]]
name = "tft"
cs = "GP17"
dc = "GP20"
width = %d
height = %d
"""

SETUP = """
import board, busdisplay, displayio, fourwire, microcontroller, vectorio
pin = microcontroller.pin
bus = fourwire.FourWire(board.SPI0(), command=pin.PGPIO0_20, chip_select=pin.PGPIO0_17)
INIT = b"\\x01\\x80\\x05\\x11\\x80\\x05\\x3a\\x01\\x55\\x36\\x01\\x00\\x29\\x00"
"""


def panel_color(c):
    """0xRRGGBB as it comes back from a 16-bit panel: RGB565, widened again."""
    r, g, b = c >> 19 & 31, c >> 10 & 63, c >> 3 & 31
    return ((r << 3 | r >> 2), (g << 2 | g >> 4), (b << 3 | b >> 2))


def compare(what, png, reference, w, h):
    im = Image.open(png).convert("RGB")
    expect(what + " size", im.size, (w, h))
    bad = [(x, y) for y in range(h) for x in range(w) if im.getpixel((x, y)) != reference(x, y)]
    if bad:
        x, y = bad[0]
        expect("%s: %d pixels differ, first at (%d, %d)" % (what, len(bad), x, y), im.getpixel((x, y)), reference(x, y))


def ramwr(log):
    """The memory writes of a wire log, split at NOP markers: [[(x1, y1, x2, y2, bytes)]]."""
    parts = [[]]
    for line in open(log):
        f = line.split()
        if f[0] == "cmd" and f[1] == "00":
            parts.append([])
        elif f[0] == "ramwr":
            parts[-1].append(tuple(int(v) for v in f[1:]))
    return parts


PALETTE = [0x0000FF, 0xFF0000, 0x00FF00, 0xFFFF00, 0x808080, 0xFFFFFF]
# Tiles of 4 x 4 in an 8 x 8 bitmap: the value at bitmap pixel (x, y).
TILE_PIXEL = "(x * 3 + y * 5) % 6"


def tile_value(x, y):
    return (x * 3 + y * 5) % 6


SCENE = SETUP + """
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)
p = displayio.Palette(6)
for i, c in enumerate(%r):
    p[i] = c
root = displayio.Group()
back = displayio.Bitmap(240, 240, 6)
back.fill(4)
root.append(displayio.TileGrid(back, pixel_shader=p))
tiles = displayio.Bitmap(8, 8, 6)
for y in range(8):
    for x in range(8):
        tiles[x, y] = %s
big = displayio.Group(scale=2, x=10, y=20)
grid = displayio.TileGrid(tiles, pixel_shader=p, width=3, height=2, tile_width=4, tile_height=4, x=3)
for i, t in enumerate((0, 3, 1, 2, 2, 0)):
    grid[i] = t
big.append(grid)
root.append(big)
flipped = displayio.TileGrid(tiles, pixel_shader=p, width=2, height=1, tile_width=4, tile_height=4, x=100, y=10)
flipped[1] = 3
flipped.flip_x = True
root.append(flipped)
turned = displayio.TileGrid(tiles, pixel_shader=p, width=2, height=1, tile_width=4, tile_height=4, x=130, y=10)
turned[1] = 3
turned.transpose_xy = True
root.append(turned)
hidden = displayio.Group()
hidden.append(vectorio.Rectangle(pixel_shader=p, width=100, height=100, x=0, y=0, color_index=1))
inner = displayio.Group()
inner.append(hidden)
hidden.hidden = True
root.append(inner)
root.append(vectorio.Circle(pixel_shader=p, radius=20, x=180, y=60, color_index=2))
root.append(vectorio.Rectangle(pixel_shader=p, width=50, height=30, x=20, y=180, color_index=3))
root.append(vectorio.Polygon(pixel_shader=p, points=[(100, 150), (140, 150), (140, 170), (100, 170)], color_index=5))
cc = displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565)
rgb = displayio.Bitmap(16, 16, 65536)
for y in range(16):
    for x in range(16):
        rgb[x, y] = (x * 2) << 11 | (y * 4) << 5 | (x + y)
root.append(displayio.TileGrid(rgb, pixel_shader=cc, x=200, y=200))
d.root_group = root
d.refresh()
bus.send(0, b"")
grid[1, 1] = 1          # one tile of the scaled grid changes
d.refresh()
bus.send(0, b"")
d.refresh()             # nothing changed: nothing sent
""" % (PALETTE, TILE_PIXEL)


def scene_reference(x, y):
    c = PALETTE[4]
    # The scaled grid: origin (10 + 3 * 2, 20), 2 display pixels a grid pixel, 3 x 2 tiles.
    tiles = [0, 3, 1, 2, 1, 0]   # after grid[1, 1] = 1
    gx, gy = (x - 16) // 2, (y - 20) // 2
    if 0 <= gx < 12 and 0 <= gy < 8 and x >= 16 and y >= 20:
        t = tiles[(gy // 4) * 3 + gx // 4]
        c = PALETTE[tile_value((t % 2) * 4 + gx % 4, (t // 2) * 4 + gy % 4)]
    if 100 <= x < 108 and 10 <= y < 14:                       # flipped: mirrored in x
        u, v = 7 - (x - 100), y - 10
        t = (0, 3)[u // 4]
        c = PALETTE[tile_value((t % 2) * 4 + u % 4, (t // 2) * 4 + v)]
    if 130 <= x < 134 and 10 <= y < 18:                       # transposed: rows become columns
        u, v = y - 10, x - 130
        t = (0, 3)[u // 4]
        c = PALETTE[tile_value((t % 2) * 4 + u % 4, (t // 2) * 4 + v)]
    a, b, r = abs(x - 180), abs(y - 60), 20
    if r >= a + b or (r >= a and r >= b and r * r >= a * a + b * b):
        c = PALETTE[2]
    if 20 <= x < 70 and 180 <= y < 210:
        c = PALETTE[3]
    if 100 <= x < 140 and 150 <= y < 170:
        c = PALETTE[5]
    if 200 <= x < 216 and 200 <= y < 216:
        u, v = x - 200, y - 200
        v565 = (u * 2) << 11 | (v * 4) << 5 | (u + v)
        return panel_color((v565 >> 11) << 19 | (v565 >> 5 & 63) << 10 | (v565 & 31) << 3)
    return panel_color(c)


with tempfile.TemporaryDirectory() as tmp:
    run(exe, tmp, SCENE, wiring=SPI_WIRING % (240, 240), display=tmp)
    compare("scene", os.path.join(tmp, "tft.png"), scene_reference, 240, 240)
    full, change, idle = ramwr(os.path.join(tmp, "tft.log"))
    covered = [[0] * 240 for _ in range(240)]
    for x1, y1, x2, y2, n in full:
        expect("slice bytes", n, (x2 - x1) * (y2 - y1) * 2)
        for yy in range(y1, y2):
            for xx in range(x1, x2):
                covered[yy][xx] += 1
    expect("full refresh sends each pixel once", {c for row in covered for c in row}, {1})
    # The tile at (1, 1) of the grid: grid pixels 4-8 x 4-8, display 16 + 8 .. 16 + 16, 20 + 8 .. 20 + 16.
    expect("one tile's area", change, [(24, 28, 32, 36, 8 * 8 * 2)])
    expect("nothing changed", idle, [])

    # A panel wider than the slice buffer: 320 x 240 at 16 bits.
    wide = SETUP + """
d = busdisplay.BusDisplay(bus, INIT, width=320, height=240, auto_refresh=False)
p = displayio.Palette(4)
for i, c in enumerate((0x000000, 0xFF0000, 0x00FF00, 0x0000FF)):
    p[i] = c
b = displayio.Bitmap(320, 240, 4)
for y in range(240):
    for x in range(0, 320, 7):
        b[x, y] = (x // 7 + y) % 4
root = displayio.Group()
root.append(displayio.TileGrid(b, pixel_shader=p))
d.root_group = root
d.refresh()
"""
    run(exe, tmp, wide, wiring=SPI_WIRING % (320, 240), display=tmp)
    colors = (0x000000, 0xFF0000, 0x00FF00, 0x0000FF)
    compare("320 wide", os.path.join(tmp, "tft.png"),
            lambda x, y: panel_color(colors[(x // 7 + y) % 4] if x % 7 == 0 else 0), 320, 240)

    # Rotation: -90 draws as 270; a rectangle in the top-left corner of the rotated display.
    for rotation, where in ((90, lambda x, y: 220 <= x and y < 30), (-90, lambda x, y: x < 20 and y >= 210),
                            (180, lambda x, y: x >= 210 and y >= 220)):
        prog = SETUP + """
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)
d.rotation = %d
p = displayio.Palette(2)
p[1] = 0xFFFFFF
root = displayio.Group()
root.append(vectorio.Rectangle(pixel_shader=p, width=30, height=20, x=0, y=0, color_index=1))
d.root_group = root
d.refresh()
print(d.rotation)
""" % rotation
        out = run(exe, tmp, prog, wiring=SPI_WIRING % (240, 240), display=tmp)
        expect("rotation reads back", out.strip(), str(rotation % 360))
        compare("rotation %d" % rotation, os.path.join(tmp, "tft.png"),
                lambda x, y, w=where: (255, 255, 255) if w(x, y) else (0, 0, 0), 240, 240)

    # Refused: a short initialisation entry (nothing reaches the panel), frame rates of 0, a
    # rotation off the quarter turns; and a bitmap deinitialised while shown draws nothing.
    errors = SETUP + """
def fails(what, f):
    try:
        f()
        print(what, "no error")
    except Exception as e:
        print(what, type(e).__name__, e)
fails("init", lambda: busdisplay.BusDisplay(bus, b"\\x11\\x85\\x00", width=240, height=240))
fails("fps", lambda: busdisplay.BusDisplay(bus, INIT, width=240, height=240, native_frames_per_second=0))
fails("depth", lambda: busdisplay.BusDisplay(bus, INIT, width=240, height=240, color_depth=3))
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)
fails("second display", lambda: busdisplay.BusDisplay(bus, INIT, width=240, height=240))
fails("second bus", lambda: fourwire.FourWire(board.SPI0()))
fails("target fps", lambda: d.refresh(target_frames_per_second=0))
fails("rotation", lambda: setattr(d, "rotation", 45))
fails("show", lambda: d.show(None))
fails("brightness", lambda: setattr(d, "brightness", 0.5))
p = displayio.Palette(2)
p[0] = 0x00FF00
b = displayio.Bitmap(240, 240, 2)
root = displayio.Group()
root.append(displayio.TileGrid(b, pixel_shader=p))
d.root_group = root
b.deinit()
d.refresh()
print(d.width, d.height, d.rotation)
"""
    out = run(exe, tmp, errors, wiring=SPI_WIRING % (240, 240), display=tmp)
    expect("errors", out.splitlines(), [
        "init ValueError Invalid init_sequence",
        "fps ValueError Invalid native_frames_per_second",
        "depth ValueError Invalid color_depth",
        "second display RuntimeError Too many displays",
        "second bus RuntimeError Too many display busses; forgot displayio.release_displays() ?",
        "target fps ValueError Invalid target_frames_per_second",
        "rotation ValueError Display rotation must be in 90 degree increments",
        "show AttributeError .show(x) removed. Use .root_group = x",
        "brightness RuntimeError Brightness not adjustable",
        "240 240 0",
    ])
    log = open(os.path.join(tmp, "tft.log")).read()
    expect("the refused sequence sent nothing", "cmd 11" in log.split("cmd 29")[0] and log.count("cmd 01"), 1)
    compare("deinitialised bitmap", os.path.join(tmp, "tft.png"), lambda x, y: (0, 0, 0), 240, 240)

    # A tile palette mapper with two input colours over a four-colour bitmap: 0 and 1 swap,
    # and the values it has no mapping for (2 and 3) reach the palette unchanged.
    mapped = SETUP + """
import tilepalettemapper
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)
p = displayio.Palette(4)
for i, c in enumerate((0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF)):
    p[i] = c
b = displayio.Bitmap(4, 1, 4)
for x in range(4):
    b[x] = x
m = tilepalettemapper.TilePaletteMapper(p, 2)
g = displayio.TileGrid(b, pixel_shader=m, width=2, height=1)
m[0] = [1, 0]
print(m[0], m[1], m.width, m.height, m.tilegrid is g)
try:
    displayio.TileGrid(b, pixel_shader=m)
except Exception as e:
    print("rebind", type(e).__name__, e)
def put(i, v):
    m[i] = v
for v in ([0, 1, 2], [4], [-1]):
    try:
        put(0, v)
    except Exception as e:
        print(type(e).__name__, e)
root = displayio.Group()
root.append(g)
d.root_group = root
d.refresh()
"""
    out = run(exe, tmp, mapped, wiring=SPI_WIRING % (240, 240), display=tmp)
    expect("mapper output", out.splitlines(), ["(1, 0) (0, 1) 2 1 True",
                                               "rebind RuntimeError TilePaletteMapper may only be bound to a TileGrid once",
                                               "ValueError mapping_length must be 0-2",
                                               "ValueError mapping_value must be 0-3",
                                               "ValueError mapping_value must be 0-3"])
    mapped_colors = [(0, 255, 0), (255, 0, 0), (0, 0, 255), (255, 255, 255)]
    compare("mapper", os.path.join(tmp, "tft.png"),
            lambda x, y: (mapped_colors if x < 4 else [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)])[x % 4]
            if y == 0 and x < 8 else (0, 0, 0), 240, 240)

    # Background refresh: with auto_refresh the scene reaches the panel while the program sleeps.
    auto = SETUP + """
import time
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, native_frames_per_second=30)
p = displayio.Palette(2)
p[1] = 0xFFFFFF
root = displayio.Group()
r = vectorio.Rectangle(pixel_shader=p, width=10, height=10, x=0, y=0, color_index=1)
root.append(r)
d.root_group = root
time.sleep(0.3)
r.x = 100
time.sleep(0.3)
print(d.auto_refresh)
"""
    out = run(exe, tmp, auto, wiring=SPI_WIRING % (240, 240), display=tmp)
    expect("auto refresh on", out.strip(), "True")
    compare("background refresh", os.path.join(tmp, "tft.png"),
            lambda x, y: (255, 255, 255) if 100 <= x < 110 and y < 10 else (0, 0, 0), 240, 240)

    # The 128 x 64 OLED on I2C: one bit a pixel, pages of 8 rows.
    oled = """
import board, busdisplay, displayio, i2cdisplaybus, vectorio
bus = i2cdisplaybus.I2CDisplayBus(board.I2C0(), device_address=0x3C)
INIT = bytes((0xAE, 0, 0x20, 1, 0x00, 0xA8, 1, 63, 0x8D, 1, 0x14, 0xA1, 0, 0xC8, 0, 0xAF, 0))
d = busdisplay.BusDisplay(bus, INIT, width=128, height=64, color_depth=1, grayscale=True,
                          pixels_in_byte_share_row=False, set_column_command=0x21, set_row_command=0x22,
                          data_as_commands=True, brightness_command=0x81, single_byte_bounds=True,
                          auto_refresh=False)
p = displayio.Palette(2)
p[0] = 0x000000
p[1] = 0xFFFFFF
root = displayio.Group()
root.append(vectorio.Rectangle(pixel_shader=p, width=40, height=20, x=5, y=3, color_index=1))
root.append(vectorio.Circle(pixel_shader=p, radius=10, x=100, y=40, color_index=1))
d.root_group = root
d.refresh()
d.brightness = 0.5
print(d.brightness)
try:
    i2cdisplaybus.I2CDisplayBus(board.I2C0(), device_address=0x3D)
except Exception as e:
    print(type(e).__name__, e)
"""

    def oled_reference(x, y):
        a, b = abs(x - 100), abs(y - 40)
        lit = (5 <= x < 45 and 3 <= y < 23) or 10 >= a + b or (10 >= a and 10 >= b and 100 >= a * a + b * b)
        return (255, 255, 255) if lit else (0, 0, 0)

    out = run(exe, tmp, oled, wiring="[[i2c_oled]]\nname = \"oled\"\naddress = 0x3C\n", display=tmp)
    expect("oled output", out.splitlines(), ["0.5", "RuntimeError Too many display busses; forgot displayio.release_displays() ?"])
    compare("oled", os.path.join(tmp, "oled.png"), oled_reference, 128, 64)
finish("panels")
