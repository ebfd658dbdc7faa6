"""bitmaptools in the simulator against Python computations of each operation's formula: lines,
circles, polygons, regions, flood fills, colour replacement, overlapping blits, array blits,
readinto at every depth, rotozoom, alpha blending (L8 and RGB565, both modes, masks, skips) and
both dithering algorithms. Each case runs in one program; every bitmap is compared whole.

Usage: formulas_test.py QUILLON"""
import math
import os
import random
import subprocess
import sys
import tempfile

exe = sys.argv[1]
rnd = random.Random(5)


class Bitmap:
    def __init__(self, w, h, values=None):
        self.w, self.h = w, h
        self.v = list(values) if values else [0] * (w * h)
        self.unsure = set()  # pixels whose value depends on rounding

    def get(self, x, y):
        return self.v[y * self.w + x]

    def put(self, x, y, value):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.v[y * self.w + x] = value


def ref_line(b, x1, y1, x2, y2, value):
    if x1 == x2:
        for y in range(max(min(y1, y2), 0), min(max(y1, y2), b.h - 1) + 1):
            b.put(x1, y, value)
        return
    if y1 == y2:
        for x in range(max(min(x1, x2), 0), min(max(x1, x2), b.w - 1) + 1):
            b.put(x, y1, value)
        return
    steep = abs(y2 - y1) > abs(x2 - x1)
    a1, c1, a2, c2 = (y1, x1, y2, x2) if steep else (x1, y1, x2, y2)
    if a1 > a2:
        a1, c1, a2, c2 = a2, c2, a1, c1
    major, minor = a2 - a1, abs(c2 - c1)
    err, c, step = major // 2, c1, 1 if c2 > c1 else -1
    for a in range(a1, a2 + 1):
        b.put(*((c, a) if steep else (a, c)), value)
        err -= minor
        if err < 0:
            c += step
            err += major


def ref_circle(b, x, y, r, value):
    xb, yb, d = 0, r, 3 - 2 * r
    while xb <= yb:
        for sx, sy in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
            b.put(x + sx * xb, y + sy * yb, value)
            b.put(x + sx * yb, y + sy * xb, value)
        if d > 0:
            d += 4 * (xb - yb) + 10
            yb -= 1
        else:
            d += 4 * xb + 6
        xb += 1


def ref_fill(b, x, y, fill):
    old = b.get(x, y)
    if old == fill:
        return
    queue = [(x, y)]
    while queue:
        px, py = queue.pop(0)
        if b.get(px, py) == old:
            b.put(px, py, fill)
            for nx, ny in ((px, py - 1), (px - 1, py), (px + 1, py), (px, py + 1)):
                if 0 <= nx < b.w and 0 <= ny < b.h:
                    queue.append((nx, ny))


def blend_channel(s1, s2, f1, f2, screen):
    p1, p2 = s1 * f1, s2 * f2
    blend = p2 + p1 - p1 * p2 // 65536 if screen else p2 + (256 - f2) * p1 // 256
    den = f1 + f2 - f1 * f2 // 256
    return max(0, min(255, blend // den if den > 0 else 0))


def ref_alphablend(dest, a, b, l8, f1, f2_all, screen, skip1=None, skip2=None, mask=None):
    f1, f2_all = int(f1 * 256), int(f2_all * 256)
    for i in range(len(dest.v)):
        s1, s2 = a.v[i], b.v[i]
        use1, use2, f2 = s1 != skip1, s2 != skip2, f2_all
        if mask:
            m = mask.v[i]
            f2 = (f2 * m + 127) // 255
            use2 = use2 and m != 0
        if not use1 and not use2:
            continue
        if l8:
            dest.v[i] = blend_channel(s1, s2, f1, f2, screen) if use1 and use2 else (s1 * f1 // 256 if use1 else s2 * f2 // 256)
            continue
        fa = [(s1 >> 8) & 0xF8, (s1 >> 3) & 0xFC, (s1 & 0x1F) << 3]
        fb = [(s2 >> 8) & 0xF8, (s2 >> 3) & 0xFC, (s2 & 0x1F) << 3]
        out = [blend_channel(p, q, f1, f2, screen) if use1 and use2 else (p * f1 // 256 if use1 else q * f2 // 256)
               for p, q in zip(fa, fb)]
        dest.v[i] = ((out[0] << 8) & 0xF800) | ((out[1] << 3) & 0x7E0) | ((out[2] >> 3) & 0x1F)


def trunc_div(a, b):
    return int(a / b) if a * b >= 0 else -(abs(a) // abs(b))


def ref_dither(src, terms, mx, dl, rgb):
    w, h = src.w, src.h

    def lum(y):
        row = [0] * (w + 2 * mx)
        for x in range(w):
            p = src.get(x, y)
            if rgb:
                r, g, b = (p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xFF
                row[x + mx] = (r * 78 + g * 154 + b * 29) >> 8
            else:
                row[x + mx] = p
        return row
    rows = [lum(k) if k < h else [0] * (w + 2 * mx) for k in range(3)]
    out, err = Bitmap(w, h), 0
    for y in range(h):
        forward = y % 2 == 0
        for i in range(w):
            x = i if forward else w - 1 - i
            v = err + rows[0][x + mx]
            e = v if v < 128 else v - 255
            for dx, dy, weight in terms:
                tx = x + dx if forward else x - dx
                t = rows[dy][tx + mx] + trunc_div(e * weight, 256)
                rows[dy][tx + mx] = (t + 32768) % 65536 - 32768
            err = trunc_div(e * dl, 256)
            out.put(x, y, 1 if v > 127 else 0)
        rows = rows[1:] + [lum(y + 3) if y + 3 < h else [0] * (w + 2 * mx)]
    return out


def ref_rotozoom(dest, src, angle, scale):
    ox, oy, px, py = dest.w // 2, dest.h // 2, src.w // 2, src.h // 2
    s, c = math.sin(angle), math.cos(angle)
    xs, ys = [], []
    for sx, sy in ((0, 0), (src.w, 0), (0, src.h), (src.w, src.h)):
        dx, dy = (sx - px) * scale, (sy - py) * scale
        xs.append(ox + dx * c - dy * s)
        ys.append(oy + dx * s + dy * c)
    x0, x1 = max(0, min(int(min(xs)), dest.w - 1)), max(0, min(int(max(xs)), dest.w - 1))
    y0, y1 = max(0, min(int(min(ys)), dest.h - 1)), max(0, min(int(max(ys)), dest.h - 1))
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            u = px + ((x - ox) * c + (y - oy) * s) / scale
            v = py + (-(x - ox) * s + (y - oy) * c) / scale
            # The board steps u and v in single precision: a position this close to a pixel
            # edge may land on either side, so it is not compared.
            if any(abs(t - round(t)) < 1e-3 for t in (u, v)):
                dest.unsure.add(y * dest.w + x)
            if 0 <= u < src.w and 0 <= v < src.h:
                dest.put(x, y, src.get(int(u), int(v)))


cases = []  # (name, program lines producing bitmap `b`, reference Bitmap)


def case(name, code, ref):
    cases.append((name, code, ref))


W, H = 13, 9
for (x1, y1, x2, y2) in ((0, 0, 3, 1), (12, 0, 0, 8), (2, 8, 5, -3), (-4, 4, 20, 6), (6, 1, 6, 20), (-2, 3, 30, 3)):
    ref = Bitmap(W, H)
    ref_line(ref, x1, y1, x2, y2, 3)
    case("draw_line %s" % ((x1, y1, x2, y2),), ["b = displayio.Bitmap(%d, %d, 4)" % (W, H),
         "bitmaptools.draw_line(b, %d, %d, %d, %d, 3)" % (x1, y1, x2, y2)], ref)
for x, y, r in ((6, 4, 0), (6, 4, 3), (0, 0, 5), (12, 8, 7)):
    ref = Bitmap(W, H)
    ref_circle(ref, x, y, r, 1)
    case("draw_circle %s" % ((x, y, r),), ["b = displayio.Bitmap(%d, %d, 2)" % (W, H),
         "bitmaptools.draw_circle(b, %d, %d, %d, 1)" % (x, y, r)], ref)
pts = [(1, 1), (11, 2), (7, 8), (-3, 5)]
for close in (True, False):
    ref = Bitmap(W, H)
    for i in range(len(pts) - (0 if close else 1)):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
        ref_line(ref, ax, ay, bx, by, 2)
    case("draw_polygon close=%s" % close, ["b = displayio.Bitmap(%d, %d, 4)" % (W, H),
         "bitmaptools.draw_polygon(b, array.array('h', %r), array.array('h', %r), 2, %s)"
         % ([p[0] for p in pts], [p[1] for p in pts], close)], ref)
ref = Bitmap(W, H)
for y in range(2, 7):
    for x in range(0, 4):
        ref.put(x, y, 9)
case("fill_region reversed and clipped", ["b = displayio.Bitmap(%d, %d, 16)" % (W, H),
     "bitmaptools.fill_region(b, 4, 7, -5, 2, 9)", "bitmaptools.fill_region(b, 5, 0, 5, 9, 9)"], ref)

# A maze of walls, flooded from inside one room.
walls = Bitmap(W, H)
ref_line(walls, 0, 4, 12, 4, 1)
ref_line(walls, 6, 0, 6, 8, 1)
walls.put(6, 2, 0)
setup = ["b = displayio.Bitmap(%d, %d, 4)" % (W, H)] + ["b[%d] = 1" % i for i, v in enumerate(walls.v) if v]
ref = Bitmap(W, H, walls.v)
ref_fill(ref, 1, 1, 2)
case("boundary_fill", setup + ["bitmaptools.boundary_fill(b, 1, 1, 2)"], ref)
ref = Bitmap(W, H, [3 if v == 1 else v for v in walls.v])
case("replace_color", setup + ["bitmaptools.replace_color(b, 1, 3)"], ref)

# Blits within one bitmap, each direction of overlap, with skipped values.
src = Bitmap(W, H, [rnd.randrange(16) for _ in range(W * H)])
setup = ["b = displayio.Bitmap(%d, %d, 16)" % (W, H), "for i, v in enumerate(%r): b[i] = v" % src.v]
for (x, y, x1, y1, x2, y2) in ((1, 0, 0, 0, W, H), (0, 1, 0, 0, W, H), (0, 0, 2, 3, W, H), (3, 2, 1, 1, 9, 7)):
    ref = Bitmap(W, H, src.v)
    snapshot = list(src.v)
    for sy in range(y1, y2):
        for sx in range(x1, x2):
            v = snapshot[sy * W + sx]
            if v != 5:
                ref.put(x + sx - x1, y + sy - y1, v)
    case("blit onto itself %s" % ((x, y, x1, y1, x2, y2),),
         setup + ["bitmaptools.blit(b, b, %d, %d, %d, %d, %d, %d, skip_source_index=5)" % (x, y, x1, y1, x2, y2)], ref)
ref = Bitmap(W, H, src.v)
data = [rnd.randrange(300) for _ in range(4 * 3)]
i = 0
for y in range(5, 8):
    for x in range(2, 6):
        if data[i] != 7:
            ref.put(x, y, data[i] & 15)
        i += 1
case("arrayblit", setup + ["bitmaptools.arrayblit(b, array.array('H', %r), 2, 5, 6, 8, skip_index=7)" % data], ref)

# readinto at every depth, with the element options; the wide rows are read in several chunks.
for w, bpp, size, rev, swap, rows_rev in (
        (11, 1, 1, False, False, False), (11, 1, 1, True, False, True), (11, 2, 1, True, False, False),
        (11, 4, 1, False, False, False), (11, 4, 2, True, True, False), (11, 8, 1, False, False, True),
        (11, 16, 2, False, True, False), (11, 24, 1, False, False, False), (11, 32, 4, False, False, False),
        (150, 24, 1, False, False, False), (1601, 2, 4, True, True, False), (200, 16, 1, False, False, True)):
    h = 3 if w < 100 else 1
    row_bytes = -(-(w * bpp) // (8 * size)) * size
    raw = bytes(rnd.randrange(256) for _ in range(row_bytes * h))
    ref = Bitmap(w, h)
    for y in range(h):
        row = bytearray(raw[y * row_bytes:(y + 1) * row_bytes])
        if swap:
            for k in range(0, row_bytes, size):
                row[k:k + size] = row[k:k + size][::-1]
        for x in range(w):
            if bpp == 1:
                v = (row[x >> 3] >> (7 - (x & 7) if rev else x & 7)) & 1
            elif bpp == 2:
                v = (row[x >> 2] >> (2 * (3 - (x & 3)) if rev else 2 * (x & 3))) & 3
            elif bpp == 4:
                high = (x & 1) != rev
                v = row[x >> 1] >> 4 if high else row[x >> 1] & 15
            elif bpp == 8:
                v = row[x]
            elif bpp == 16:
                v = row[2 * x] | row[2 * x + 1] << 8
            elif bpp == 24:
                v = row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]
            else:
                v = int.from_bytes(row[4 * x:4 * x + 4], "little")
            ref.put(x, h - 1 - y if rows_rev else y, v & 0xFFFF)
    case("readinto %d x %d bits" % (w, bpp), ["b = displayio.Bitmap(%d, %d, 65536)" % (w, h),
         "bitmaptools.readinto(b, io.BytesIO(%r), %d, %d, %s, %s, %s)" % (raw, bpp, size, rev, swap, rows_rev)], ref)

# rotozoom about the centres.
src = Bitmap(7, 5, [rnd.randrange(1, 16) for _ in range(35)])
for angle, scale in ((0.0, 1.0), (math.pi / 2, 1.0), (0.5, 1.5), (1.0, 0.75)):
    ref = Bitmap(W, H)
    ref_rotozoom(ref, src, angle, scale)
    case("rotozoom %s" % ((angle, scale),), ["b = displayio.Bitmap(%d, %d, 16)" % (W, H),
         "s = displayio.Bitmap(7, 5, 16)", "for i, v in enumerate(%r): s[i] = v" % src.v,
         "bitmaptools.rotozoom(b, s, angle=%r, scale=%r)" % (angle, scale)], ref)

# Alpha blending.
for l8, bits in ((True, 256), (False, 65536)):
    n = 6 * 4
    a = Bitmap(6, 4, [rnd.randrange(bits) for _ in range(n)])
    b2 = Bitmap(6, 4, [rnd.randrange(bits) for _ in range(n)])
    mask = Bitmap(6, 4, [rnd.choice((0, 255, 100)) for _ in range(n)])
    space = "L8" if l8 else "RGB565"
    setup = ["b = displayio.Bitmap(6, 4, %d)" % bits, "s1 = displayio.Bitmap(6, 4, %d)" % bits,
             "s2 = displayio.Bitmap(6, 4, %d)" % bits, "m = displayio.Bitmap(6, 4, 256)",
             "for i, v in enumerate(%r): s1[i] = v" % a.v, "for i, v in enumerate(%r): s2[i] = v" % b2.v,
             "for i, v in enumerate(%r): m[i] = v" % mask.v]
    for f1, f2, screen, extra in ((0.5, None, False, ""), (1.0, 0.0, False, ""), (0.3, 0.9, True, ""),
                                  (0.7, None, False, ", skip_source1_index=%d, mask=m" % a.v[0])):
        ref = Bitmap(6, 4)
        ref_alphablend(ref, a, b2, l8, f1, 1 - f1 if f2 is None else f2, screen,
                       skip1=a.v[0] if extra else None, mask=mask if extra else None)
        mode = "Screen" if screen else "Normal"
        case("alphablend %s %s %s %s" % (space, f1, f2, mode), setup + [
            "bitmaptools.alphablend(b, s1, s2, displayio.Colorspace.%s, %r, %r, blendmode=bitmaptools.BlendMode.%s%s)"
            % (space, f1, f2, mode, extra)], ref)

# Dithering a gradient into one bit, both algorithms, from RGB565 and from L8.
gw, gh = 12, 7
grey = Bitmap(gw, gh, [(x * 23 + y * 9) % 256 for y in range(gh) for x in range(gw)])
rgb = Bitmap(gw, gh, [((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3) for v in grey.v])
algorithms = {"Atkinson": ([(2, 0, 32), (-1, 1, 32), (0, 1, 32), (0, 2, 32)], 2, 32),
              "FloydStenberg": ([(-1, 1, 48), (0, 1, 80), (1, 1, 16)], 1, 112)}
for name, (terms, mx, dl) in algorithms.items():
    for space, source, bits in (("L8", grey, 256), ("RGB565", rgb, 65536)):
        ref = ref_dither(source, terms, mx, dl, space == "RGB565")
        case("dither %s %s" % (name, space), ["b = displayio.Bitmap(%d, %d, 2)" % (gw, gh),
             "s = displayio.Bitmap(%d, %d, %d)" % (gw, gh, bits), "for i, v in enumerate(%r): s[i] = v" % source.v,
             "bitmaptools.dither(b, s, displayio.Colorspace.%s, bitmaptools.DitherAlgorithm.%s)" % (space, name)], ref)

failures = []
# A few cases a program, so that no program's literals outgrow the board's heap.
for start in range(0, len(cases), 6):
    batch = cases[start:start + 6]
    program = ["import array, bitmaptools, displayio, io"]
    for name, code, ref in batch:
        program += code + ["print([b[i] for i in range(b.width * b.height)])", "b = s = s1 = s2 = m = None"]
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "prog.py"), "w") as f:
            f.write("\n".join(program) + "\n")
        p = subprocess.run([exe, "run", "prog.py"], cwd=d, capture_output=True, text=True, timeout=60)
    lines = p.stdout.splitlines()
    if p.returncode != 0 or len(lines) != len(batch):
        failures.append("program of %s failed:\n%s%s" % (batch[0][0], p.stdout[-500:], p.stderr))
        continue
    for (name, _, ref), line in zip(batch, lines):
        got = eval(line)
        for i in ref.unsure:
            got[i] = ref.v[i]
        if got != ref.v:
            bad = [i for i in range(len(got)) if got[i] != ref.v[i]]
            failures.append("%s: %d pixels differ, first at %s: %d, want %d" % (
                name, len(bad), divmod(bad[0], ref.w)[::-1], got[bad[0]], ref.v[bad[0]]))
for f in failures:
    print("FAIL", f)
print("%d cases, %d failures" % (len(cases), len(failures)))
sys.exit(1 if failures else 0)
