# bitmapfilter: errors, the records, return values and the filters that change nothing.
import bitmapfilter
import displayio


def attempt(what, f):
    try:
        r = f()
        print(what, "ok", type(r).__name__)
    except Exception as e:
        print(what, type(e).__name__, e)


b = displayio.Bitmap(4, 3, 65536)
b.fill(0x1234)
print(bitmapfilter.morph(b, [1] * 9) is b, [hex(b[i]) for i in range(3)])
print(bitmapfilter.mix(b, bitmapfilter.ChannelScale(1, 1, 1)) is b, hex(b[0]))
print(bitmapfilter.solarize(b, 1.0) is b, hex(b[0]))
s = bitmapfilter.ChannelMixerOffset(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0)
print(s.rr, s.g_add, len(s), bitmapfilter.ChannelScaleOffset(1, 2, 3, 4, 5, 6).b_add)
print(bitmapfilter.ChannelScale(0.5, 1, 2))
for n in (4, 8, 1, 16):
    attempt("morph %d weights" % n, lambda: bitmapfilter.morph(b, [1] * n))
attempt("morph int weights", lambda: bitmapfilter.morph(b, 5))
attempt("mix tuple", lambda: bitmapfilter.mix(b, (1, 1, 1)))
attempt("8-bit bitmap", lambda: bitmapfilter.solarize(displayio.Bitmap(2, 2, 256)))
attempt("mask not a bitmap", lambda: bitmapfilter.solarize(b, mask=bytearray(4)))
attempt("false_color 16", lambda: bitmapfilter.false_color(b, displayio.Palette(16)))
attempt("lookup pair", lambda: bitmapfilter.lookup(b, (abs, abs)))
attempt("precompute small table", lambda: bitmapfilter.blend_precompute(lambda a, c: a, bytearray(10)))
attempt("precompute bytes", lambda: bitmapfilter.blend_precompute(lambda a, c: a, bytes(4096)))
t = bitmapfilter.blend_precompute(lambda a, c: a * 2 - 0.4)
print(type(t).__name__, len(t), t[0], t[31 * 64], t[63 * 64 + 5])
attempt("blend lookup int", lambda: bitmapfilter.blend(b, b, b, 5))
attempt("blend short table", lambda: bitmapfilter.blend(b, b, b, bytes(100)))
attempt("blend sizes", lambda: bitmapfilter.blend(b, b, displayio.Bitmap(3, 3, 65536), t))
attempt("blend", lambda: bitmapfilter.blend(b, b, b, t))
