#!/usr/bin/env python3
"""Fonts from files (lvfontio.OnDiskFont) through a terminal on a panel, drawn as the glyphs
this test wrote: half-width and full-width glyphs, the three kinds of code-point ranges; and
damaged files refused with their errors."""
import os
import random
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from common import Image, expect, finish, run  # noqa: E402
from lvfont import font  # noqa: E402

exe = sys.argv[1]
WIRING = '[[spi_panel]]\nname = "tft"\ncs = "GP17"\ndc = "GP20"\nwidth = 240\nheight = 240\n'
rng = random.Random(5)


def pattern(w, h):
    return [[rng.randrange(2) for _ in range(w)] for _ in range(h)]


# ids: 1 space, 2-4 "ABC", 5 U+4E00 (full width), 6 "x" (a one-byte table).
GLYPHS = [(6, 0, 0, [])] + [(6, 0, 0, pattern(5, 7)) for _ in range(3)] + [(12, 0, -1, pattern(11, 9)),
                                                                         (6, 1, 0, pattern(4, 5))]
RANGES = [(32, 1, 1, 2, None), (65, 3, 2, 2, None), (0x4E00, 1, 5, 3, [0]), (120, 1, 6, 0, [0])]
TEXT = "AB\u4e00Cx"

PROGRAM = """
import board, busdisplay, displayio, fourwire, lvfontio, microcontroller, terminalio
pin = microcontroller.pin
bus = fourwire.FourWire(board.SPI0(), command=pin.PGPIO0_20, chip_select=pin.PGPIO0_17)
INIT = b"\\x01\\x80\\x05\\x11\\x80\\x05\\x3a\\x01\\x55\\x36\\x01\\x00\\x29\\x00"
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)
f = lvfontio.OnDiskFont("font.bin")
print(f.get_bounding_box(), f.bitmap.width, f.bitmap.height, f.bitmap.bits_per_value)
p = displayio.Palette(2)
p[1] = 0xFFFFFF
g = displayio.TileGrid(f.bitmap, pixel_shader=p, width=8, height=1, tile_width=6, tile_height=10)
t = terminalio.Terminal(g, f)
t.write(%r.encode())
print(t.cursor_x, [g[i] for i in range(6)])
root = displayio.Group()
root.append(g)
d.root_group = root
d.refresh()
def fails(what, path, **kw):
    try:
        lvfontio.OnDiskFont(path, **kw)
        print(what, "no error")
    except Exception as e:
        print(what, type(e).__name__, e)
for name in NAMES:
    fails(name, name)
fails("max_glyphs", "font.bin", max_glyphs=0)
fails("missing", "nothing.bin")
""" % TEXT


def glyph_pixel(gid, px, py, ascent=8):
    adv, x, y, rows = GLYPHS[gid - 1]
    h = len(rows)
    row, col = py - (ascent - (y + h)), px - x
    return 0 <= row < h and 0 <= col < len(rows[0]) and rows[row][col] == 1


def reference(x, y):
    if y >= 10 or x >= 48:
        return (0, 0, 0)
    cells = [2, 3, 5, 5, 4, 6] + [1, 1]        # glyph id of each cell; U+4E00 spans two
    cell = x // 6
    gid = cells[cell]
    px = x % 6 + (6 if cell == 3 else 0)
    return (255, 255, 255) if glyph_pixel(gid, px, y) else (0, 0, 0)


def patched(data, at, value, fmt="<I"):
    data = bytearray(data)
    struct.pack_into(fmt, data, at, value)
    return bytes(data)


with tempfile.TemporaryDirectory() as tmp:
    good = font(GLYPHS, RANGES)
    head_len = 8 + 35
    damaged = {
        "huge_section.bin": patched(good, 0, 0xFFFFFFF8),
        "cmap_count.bin": patched(good, head_len + 8, 0x00010001),
        "bpp8.bin": font(GLYPHS, RANGES, head_patch=lambda h: h.__setitem__(29, 8)),
        "size0.bin": font(GLYPHS, RANGES, font_size=0),
        "advance300.bin": font(GLYPHS, RANGES, advance=300),
        "no_glyf.bin": good[:good.index(b"glyf") - 4],
    }
    for name, data in dict(damaged, **{"font.bin": good}).items():
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
    out = run(exe, tmp, "NAMES = %r\n" % list(damaged) + PROGRAM, wiring=WIRING, display=tmp).splitlines()
    # Slots: three half-width glyphs, one full-width one (two slots), the space and "x": 6 wide each.
    expect("font geometry", out[0], "(6, 10) 42 10 2")
    invalid = "ValueError Invalid file"
    expect("errors", out[2:], ["%s %s" % (n, invalid) for n in damaged] +
           ["max_glyphs ValueError max_glyphs must be 1-65535", "missing ValueError File not found"])
    im = Image.open(os.path.join(tmp, "tft.png")).convert("RGB")
    bad = [(x, y) for y in range(12) for x in range(60) if im.getpixel((x, y)) != reference(x, y)]
    expect("glyphs drawn: pixels differ", bad[:3], [])
    # A, B, the two halves of U+4E00, C and x, in the slots they were cached in.
    expect("cells", out[1], "6 [2, 3, 0, 1, 5, 6]")
finish("fonts")
