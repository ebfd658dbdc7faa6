"""bitmapfilter in the simulator against Python computations of each filter's formula on small
byte-swapped RGB565 images: convolutions (averaging, sharpening, thresholds, add, masks), the
four channel mixers, solarize, lookup curves, false colour and two-image blending.

Usage: formulas_test.py QUILLON"""
import math
import os
import random
import subprocess
import sys
import tempfile

exe = sys.argv[1]
rnd = random.Random(11)
W, H = 7, 5


def unpack(a):
    return (a >> 3) & 0x1F, ((a & 7) << 3) | (a >> 13), (a >> 8) & 0x1F


def pack(r, g, b):
    return ((r & 0x1F) << 3) | ((g >> 3) & 7) | ((g & 7) << 13) | ((b & 0x1F) << 8)


def clamp(v, hi):
    return max(0, min(hi, v))


def luma(c):
    r, g, b = c
    r8, g8, b8 = r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2
    return (r8 * 38 + g8 * 75 + b8 * 15) >> 7


def rnd_half(v):
    return int(math.floor(v + 0.5)) if v >= 0 else -int(math.floor(-v + 0.5))


image = [rnd.randrange(65536) for _ in range(W * H)]
mask = [rnd.choice((0, 0, 1)) for _ in range(W * H)]


def ref_morph(img, weights, mul=None, add=0, threshold=False, offset=0, invert=False, msk=None):
    n = len(weights)
    k = int(math.isqrt(n))
    ks = k // 2
    if mul is None:
        mul = 1 / sum(weights) if sum(weights) else 1.0
    m, b = rnd_half(mul * 65536), rnd_half(add * 63 * 65536)
    out = list(img)
    for y in range(H):
        for x in range(W):
            if msk and msk[y * W + x]:
                continue
            sr = sg = sb = 0
            i = 0
            for j in range(-ks, ks + 1):
                for ii in range(-ks, ks + 1):
                    c = unpack(img[min(max(y + j, 0), H - 1) * W + min(max(x + ii, 0), W - 1)])
                    sr += weights[i] * c[0]
                    sg += weights[i] * c[1]
                    sb += weights[i] * c[2]
                    i += 1
            p = pack(clamp((b + m * sr) >> 16, 31), clamp((2 * b + m * sg) >> 16, 63), clamp((b + m * sb) >> 16, 31))
            if threshold:
                p = 0xFFFF if (luma(unpack(p)) - offset < luma(unpack(img[y * W + x]))) != invert else 0
            out[y * W + x] = p
    return out


def ref_pixels(img, f, msk=None):
    return [a if msk and msk[i] else f(a) for i, a in enumerate(img)]


def ref_mix(w):
    fw = [rnd_half(v * f) for v, f in zip(w, (65536, 32768, 65536, 31 * 65535, 131072, 65536, 131072, 63 * 65535,
                                              65536, 32768, 65536, 31 * 65535))]

    def f(a):
        r, g, b = unpack(a)
        return pack(clamp((fw[0] * r + fw[1] * g + fw[2] * b + fw[3]) >> 16, 31),
                    clamp((fw[4] * r + fw[5] * g + fw[6] * b + fw[7]) >> 16, 63),
                    clamp((fw[8] * r + fw[9] * g + fw[10] * b + fw[11]) >> 16, 31))
    return f


def ref_solarize(t):
    t = rnd_half(t * 256)

    def f(a):
        c = unpack(a)
        y = luma(c)
        if y <= t:
            return a
        r, g, b = c
        r8, g8, b8 = r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2
        y2 = clamp(2 * t - y, 255)
        u, v = (64 * b8 - 43 * g8 - 21 * r8) >> 7, (64 * r8 - 54 * g8 - 10 * b8) >> 7
        rr = clamp(y2 + ((v * 91881) >> 16), 255)
        gg = clamp(y2 - ((u * 22554 + v * 46802) >> 16), 255)
        bb = clamp(y2 + ((u * 116130) >> 16), 255)
        return pack(rr >> 3, gg >> 2, bb >> 3)
    return f


cases = []
setup = ["b = displayio.Bitmap(%d, %d, 65536)" % (W, H), "for i, v in enumerate(%r): b[i] = v" % image,
         "m = displayio.Bitmap(%d, %d, 2)" % (W, H), "for i, v in enumerate(%r): m[i] = v" % mask]
for name, call, ref in (
        ("morph average", "bitmapfilter.morph(b, [1] * 9)", ref_morph(image, [1] * 9)),
        ("morph sharpen", "bitmapfilter.morph(b, [0, -1, 0, -1, 5, -1, 0, -1, 0])",
         ref_morph(image, [0, -1, 0, -1, 5, -1, 0, -1, 0])),
        ("morph 5x5 add mask", "bitmapfilter.morph(b, list(range(25)), mul=0.01, add=0.1, mask=m)",
         ref_morph(image, list(range(25)), mul=0.01, add=0.1, msk=mask)),
        ("morph threshold", "bitmapfilter.morph(b, [1, 2, 1, 2, 4, 2, 1, 2, 1], threshold=True, offset=3, invert=True)",
         ref_morph(image, [1, 2, 1, 2, 4, 2, 1, 2, 1], threshold=True, offset=3, invert=True)),
        ("morph zero sum", "bitmapfilter.morph(b, [-1, 0, 1, -2, 0, 2, -1, 0, 1])",
         ref_morph(image, [-1, 0, 1, -2, 0, 2, -1, 0, 1])),
        ("mix scale", "bitmapfilter.mix(b, bitmapfilter.ChannelScale(0.5, 1.25, 1))",
         ref_pixels(image, ref_mix([0.5, 0, 0, 0, 0, 1.25, 0, 0, 0, 0, 1, 0]))),
        ("mix scale offset", "bitmapfilter.mix(b, bitmapfilter.ChannelScaleOffset(1, 0.5, 2, 0.1, -0.2, 0), mask=m)",
         ref_pixels(image, ref_mix([1, 0, 0, 0.1, 0, 0.5, 0, -0.2, 0, 0, 2, 0]), mask)),
        ("mix mixer", "bitmapfilter.mix(b, bitmapfilter.ChannelMixer(0.3, 0.6, 0.1, 0.3, 0.6, 0.1, 0.3, 0.6, 0.1))",
         ref_pixels(image, ref_mix([0.3, 0.6, 0.1, 0, 0.3, 0.6, 0.1, 0, 0.3, 0.6, 0.1, 0]))),
        ("mix mixer offset", "bitmapfilter.mix(b, bitmapfilter.ChannelMixerOffset(0, 0, 1, 0.05, 0, 1, 0, 0, 1, 0, 0, -0.1))",
         ref_pixels(image, ref_mix([0, 0, 1, 0.05, 0, 1, 0, 0, 1, 0, 0, -0.1]))),
        ("solarize", "bitmapfilter.solarize(b)", ref_pixels(image, ref_solarize(0.5))),
        ("solarize 0.2 mask", "bitmapfilter.solarize(b, 0.2, mask=m)", ref_pixels(image, ref_solarize(0.2), mask)),
        ("solarize 1.0", "bitmapfilter.solarize(b, 1.0)", list(image)),
):
    cases.append((name, setup + [call], ref))

curves = (lambda v: 1 - v, lambda v: v * v, lambda v: v * 0.77)
tables = [[clamp(rnd_half(top * f(i / top)), top) for i in range(top + 1)] for f, top in zip(curves, (31, 63, 31))]
cases.append(("lookup three curves", setup + [
    "bitmapfilter.lookup(b, (lambda v: 1 - v, lambda v: v * v, lambda v: v * 0.77))"],
    ref_pixels(image, lambda a: pack(tables[0][unpack(a)[0]], tables[1][unpack(a)[1]], tables[2][unpack(a)[2]]))))
one = [clamp(rnd_half(top * (1 - i / top)), top) for top in (31, 63) for i in range(top + 1)]
cases.append(("lookup one curve masked", setup + ["bitmapfilter.lookup(b, lambda v: 1 - v, mask=m)"],
              ref_pixels(image, lambda a: pack(31 - unpack(a)[0], 63 - unpack(a)[1], 31 - unpack(a)[2]), mask)))
palette = [rnd.randrange(1 << 24) for _ in range(256)]
false_table = [pack(c >> 19, (c >> 10) & 0x3F, (c >> 3) & 0x1F) for c in palette]
cases.append(("false_color", setup + ["p = displayio.Palette(256)", "for i, c in enumerate(%r): p[i] = c" % palette,
                                      "bitmapfilter.false_color(b, p)"],
              ref_pixels(image, lambda a: false_table[luma(unpack(a))])))
other = [rnd.randrange(65536) for _ in range(W * H)]


unsure = set()  # (case index, pixel) whose value depends on single-precision rounding


def ref_blend(f, msk=None):
    values = [f(i / 63, j / 63) for i in range(64) for j in range(64)]
    table = [0 if v < 0 else 63 if v > 1 else rnd_half(63 * v) for v in values]
    edge = {k for k, v in enumerate(values) if 0 <= v <= 1 and abs(63 * v - math.floor(63 * v) - 0.5) < 1e-4}
    out = []
    for k, (a, c) in enumerate(zip(image, other)):
        if msk and msk[k]:
            out.append(a)
            continue
        p, q = unpack(a), unpack(c)
        w = lambda v: v << 1 | (v & 1)  # noqa: E731
        used = (w(p[0]) * 64 + w(q[0]), p[1] * 64 + q[1], w(p[2]) * 64 + w(q[2]))
        if edge.intersection(used):
            unsure.add((len(cases), k))
        out.append(pack(table[used[0]] >> 1, table[used[1]], table[used[2]] >> 1))
    return out


blend_setup = setup + ["o = displayio.Bitmap(%d, %d, 65536)" % (W, H), "for i, v in enumerate(%r): o[i] = v" % other,
                       "d = displayio.Bitmap(%d, %d, 65536)" % (W, H)]
cases.append(("blend first", blend_setup + ["bitmapfilter.blend(d, b, o, lambda a, c: a)", "b = d"], list(image)))
cases.append(("blend mean masked", blend_setup + [
    "t = bitmapfilter.blend_precompute(lambda a, c: (a + c) / 2)", "bitmapfilter.blend(d, b, o, t, mask=m)", "b = d"],
    ref_blend(lambda a, c: (a + c) / 2, mask)))
cases.append(("blend screen", blend_setup + ["bitmapfilter.blend(d, b, o, lambda a, c: 1 - (1 - a) * (1 - c) + 0.2)", "b = d"],
              ref_blend(lambda a, c: 1 - (1 - a) * (1 - c) + 0.2)))

program = ["import bitmapfilter, displayio"]
for name, code, ref in cases:
    program += code + ["print([b[i] for i in range(b.width * b.height)])"]
with tempfile.TemporaryDirectory() as d:
    with open(os.path.join(d, "prog.py"), "w") as f:
        f.write("\n".join(program) + "\n")
    p = subprocess.run([exe, "run", "prog.py"], cwd=d, capture_output=True, text=True, timeout=60)
lines = p.stdout.splitlines()
failures = []
if p.returncode != 0 or len(lines) != len(cases):
    failures.append("program failed: %d lines\n" % len(lines) + p.stdout[-300:] + p.stderr[-800:])
else:
    for (name, _, ref), line in zip(cases, lines):
        got = eval(line)
        for case_index, k in unsure:
            if cases[case_index][0] == name:
                got[k] = ref[k]
        if got != ref:
            bad = [i for i in range(len(got)) if got[i] != ref[i]]
            failures.append("%s: %d pixels differ, first at %d: %04x, want %04x" % (name, len(bad), bad[0], got[bad[0]], ref[bad[0]]))
for f in failures:
    print("FAIL", f)
print("%d cases, %d failures" % (len(cases), len(failures)))
sys.exit(1 if failures else 0)
