# gifio.GifWriter's bytes and errors, and OnDiskGif playing what it wrote.
import displayio
import gifio
import io

CS = displayio.Colorspace
HEADER = 13 + 384


def attempt(what, f):
    try:
        f()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


def written(width, height, colorspace, frames, **kw):
    out = io.BytesIO()
    w = gifio.GifWriter(out, width, height, colorspace, **kw)
    for data, delay in frames:
        w.add_frame(data, delay)
    w.deinit()
    return out.getvalue()


# 2x2 pixels: white, black, blue, green; delay 0 has no control extension, 0.5 s is 50.
pixels = bytes([0xFF, 0xFF, 0, 0, 0x1F, 0, 0xE0, 0x07])
print(written(2, 2, CS.RGB565, [(pixels, 0)], loop=False)[HEADER:])
print(written(2, 2, CS.RGB565, [(pixels, 0.5)], loop=False)[HEADER:HEADER + 8])
# The same bytes exchanged for the swapped space; the BGR table swaps red and blue.
swapped = bytes(pixels[i ^ 1] for i in range(8))
print(written(2, 2, CS.RGB565_SWAPPED, [(swapped, 0)], loop=False)[HEADER + 10:-4])
bgr = written(1, 1, CS.BGR565, [(bytes(2), 0)], loop=False)
rgb = written(1, 1, CS.RGB565, [(bytes(2), 0)], loop=False)
print(bgr[13 + 3 * 3:13 + 3 * 4], rgb[13 + 3 * 3:13 + 3 * 4], bgr[13 + 3 * 127:13 + 3 * 128])
# Grey: index = byte >> 1, table entry 1 is 2.
grey = written(3, 1, CS.L8, [(bytes([0, 3, 255]), 0)], loop=False)
print(grey[13:13 + 6], grey[HEADER + 10:-4])
# 126 pixels fill one sub-block; 127 start a second one.
one = written(126, 1, CS.L8, [(bytes(126), 0)], loop=False)
print(len(one), one[HEADER + 10:HEADER + 12], one[-4:])
two = written(127, 1, CS.L8, [(bytes(127), 0)], loop=False)
print(len(two), two[HEADER + 10 + 128:])
# The looping extension, and the smallest image (the staging buffer holds the whole header).
looped = written(1, 1, CS.RGB565, [(b"\xff\xff", 0.1)])
print(len(looped), looped[HEADER:HEADER + 19])
print(looped[HEADER + 19:])

# A stream given by the caller is flushed and left open; a path is the writer's to close.
out = io.BytesIO()
with gifio.GifWriter(out, 1, 1, CS.RGB565) as w:
    print(w is not None)
print(out.write(b""), out.getvalue()[-1:])
attempt("add_frame after deinit", lambda: w.add_frame(b"\0\0"))
w.deinit()
print("second deinit ok")

w = gifio.GifWriter(io.BytesIO(), 2, 1, CS.L8)
attempt("delay 700", lambda: w.add_frame(b"\0\0", 700))
attempt("delay -1", lambda: w.add_frame(b"\0\0", -1))
attempt("delay 655", lambda: w.add_frame(b"\0\0", 655))
attempt("short buffer", lambda: w.add_frame(b"\0"))
attempt("not a buffer", lambda: w.add_frame(5))
w.deinit()
attempt("width 0", lambda: gifio.GifWriter(io.BytesIO(), 0, 1, CS.RGB565))
attempt("height 70000", lambda: gifio.GifWriter(io.BytesIO(), 1, 70000, CS.RGB565))
attempt("RGB888", lambda: gifio.GifWriter(io.BytesIO(), 1, 1, CS.RGB888))
attempt("text stream", lambda: gifio.GifWriter(io.StringIO(), 1, 1, CS.RGB565))
attempt("no stream", lambda: gifio.GifWriter(5, 1, 1, CS.RGB565))
attempt("colorspace int", lambda: gifio.GifWriter(io.BytesIO(), 1, 1, 1))

# Played back: the canvas holds RGB565 values of the fixed table, or its indices with a palette.
with gifio.GifWriter("/w.gif", 2, 2, CS.RGB565) as w:
    w.add_frame(pixels, 0.25)
    w.add_frame(bytes(8), 0.05)
g = gifio.OnDiskGif("/w.gif")
print(g.width, g.height, g.frame_count, g.duration, g.min_delay, g.max_delay, g.palette)
print(g.next_frame(), ["%04x" % g.bitmap[i] for i in range(4)])
print(g.next_frame(), ["%04x" % g.bitmap[i] for i in range(4)])
print(g.next_frame(), g.bitmap[0])
g.deinit()
attempt("width after deinit", lambda: g.width)
attempt("next_frame after deinit", lambda: g.next_frame())
g = None
with open("/w.gif", "rb") as f:
    p = gifio.OnDiskGif(f, use_palette=True)
    p.next_frame()
    print(p.bitmap.bits_per_value, len(p.palette), [p.bitmap[i] for i in range(4)], hex(p.palette[127]), hex(p.palette[3]))
    p.deinit()
    print(f.read(3))
p = None

with open("/bad.gif", "wb") as f:
    f.write(b"PNG, not a GIF at all")
attempt("not a gif", lambda: gifio.OnDiskGif("/bad.gif"))
with gifio.GifWriter("/wide.gif", 321, 1, CS.L8) as w:
    pass
attempt("too wide", lambda: gifio.OnDiskGif("/wide.gif"))
attempt("text file", lambda: gifio.OnDiskGif(open("/w.gif", "r")))
attempt("bytes", lambda: gifio.OnDiskGif(b"GIF89a"))
