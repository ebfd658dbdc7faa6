#!/usr/bin/env python3
"""The console on a panel: what a program prints appears in the built-in font at the bottom of
the screen, at the scale the panel's width or the QUILLON_TERMINAL_SCALE setting gives; a
setting out of range is reported and the computed scale used. The expected pictures are drawn
here from the font's own bitmap."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from common import Image, expect, finish, run  # noqa: E402

exe = sys.argv[1]
WIRING = '[[spi_panel]]\nname = "tft"\ncs = "GP17"\ndc = "GP20"\nwidth = 240\nheight = 240\n'

DUMP = """
import terminalio
b = terminalio.FONT.bitmap
for y in range(b.height):
    print("".join(str(b[x, y]) for x in range(b.width)))
"""

PROGRAM = """
import board, busdisplay, fourwire, microcontroller, storage
SETTING
pin = microcontroller.pin
bus = fourwire.FourWire(board.SPI0(), command=pin.PGPIO0_20, chip_select=pin.PGPIO0_17)
INIT = b"\\x01\\x80\\x05\\x11\\x80\\x05\\x3a\\x01\\x55\\x36\\x01\\x00\\x29\\x00"
d = busdisplay.BusDisplay(bus, INIT, width=240, height=240, auto_refresh=False)
print("Hello console")
print("~ 0123456789 {}")
d.refresh()
"""

SETTING = """
storage.remount("/", readonly=False)
with open("/settings.toml", "w") as f:
    f.write("QUILLON_TERMINAL_SCALE = %s\\n")
"""

with tempfile.TemporaryDirectory() as tmp:
    font = run(exe, tmp, DUMP).splitlines()

    def reference(lines, scale):
        cols, rows = 240 // (6 * scale), 240 // (12 * scale)
        top = 240 // scale - (rows - 1) * 12          # the scroll area's top, in console pixels
        # The last printed line is followed by an empty bottom line.
        first = rows - 1 - 1 - len(lines)
        def pixel(x, y):
            cx, cy = x // scale, y // scale
            row, col = (cy - top) // 12, cx // 6
            if cy < top or row < first or row >= first + len(lines) or col >= cols:
                return (0, 0, 0)
            line = lines[row - first]
            if col >= len(line):
                return (0, 0, 0)
            g = ord(line[col]) - 32
            return (255, 255, 255) if font[(cy - top) % 12][g * 6 + cx % 6] == "1" else (0, 0, 0)
        return pixel

    lines = ["Hello console", "~ 0123456789 {}"]
    for setting, scale, report in ((None, 1, False), ("2", 2, False), ("0", 1, True)):
        prog = PROGRAM.replace("SETTING", SETTING % setting if setting else "")
        out = run(exe, tmp, prog, wiring=WIRING, display=tmp)
        expect("report for %s" % setting, "QUILLON_TERMINAL_SCALE" in out, report)
        im = Image.open(os.path.join(tmp, "tft.png")).convert("RGB")
        ref = reference(lines, scale)
        # The logo's line (the top 12 console pixels) is left out; the logo must be there.
        logo = any(im.getpixel((x, y)) != (0, 0, 0) for y in range(12 * scale) for x in range(12 * scale))
        expect("logo at scale %d" % scale, logo, True)
        bad = [(x, y) for y in range(12 * scale, 240) for x in range(240) if im.getpixel((x, y)) != ref(x, y)]
        expect("console at scale %d: pixels differ" % scale, bad[:3], [])
finish("console")
