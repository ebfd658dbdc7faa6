# Palettes and colour converters.
import displayio

def fails(what, f):
    try:
        f()
        print(what, "no error")
    except Exception as e:
        print(what, type(e).__name__, e)

def setitem(o, i, v):
    o[i] = v

p = displayio.Palette(4)
p[0] = (1, 2, 3)
p[1] = [0xFF, 0, 0x80]
p[2] = bytearray(b"\x10\x20\x30\x00")
p[-1] = 0xFFFFFF
print([hex(c) for c in p], len(p), bool(displayio.Palette(1)))
fails("too big", lambda: setitem(p, 0, 0x1000000))
fails("negative", lambda: setitem(p, 0, -1))
fails("five bytes", lambda: setitem(p, 0, b"12345"))
fails("array code", lambda: setitem(p, 0, __import__("array").array("H", [1, 2, 3])))
fails("float", lambda: setitem(p, 0, 1.5))
fails("count", lambda: displayio.Palette(0))
fails("index", lambda: p[4])
p.make_transparent(2)
print(p.is_transparent(2), p.is_transparent(1))
p.make_opaque(2)
print(p.is_transparent(2))
fails("transparent index", lambda: p.make_transparent(4))
fails("transparent type", lambda: p.make_transparent("a"))
print(p.dither, displayio.Palette(2, dither=True).dither)

cc = displayio.ColorConverter()
print(hex(cc.convert(0xFFFFFF)), hex(cc.convert(0xFF0000)), hex(cc.convert(0x00FF00)), hex(cc.convert(0x0000FF)))
print(hex(displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565).convert(0xF800)))
print(hex(displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB555).convert(0x7FFF)))
print(hex(displayio.ColorConverter(input_colorspace=displayio.Colorspace.L8).convert(0x80)))
print(hex(displayio.ColorConverter(input_colorspace=displayio.Colorspace.BGR565_SWAPPED).convert(0x1F00)))
cc.make_transparent(0x123456)
print(cc.convert(0x123456))
fails("second transparent", lambda: cc.make_transparent(0x000000))
cc.make_opaque(0)
print(hex(cc.convert(0x123456)))
fails("convert type", lambda: cc.convert("x"))
print(displayio.Colorspace.RGB565_SWAPPED, displayio.Colorspace.L8)
