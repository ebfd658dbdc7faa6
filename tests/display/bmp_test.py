#!/usr/bin/env python3
"""BMP files through displayio.OnDiskBitmap: every depth Pillow writes (1, 4, 8, 24 and 32 bits),
hand-made 2-bit (against its palette: Pillow reads none), 16-bit 5-5-5 and 5-6-5 bit-field, top-down and OS/2 files, each decoded as
Pillow decodes it; damaged headers give their errors, and a bounded run of mutated files
never crashes the simulator."""
import os
import random
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from common import Image, expect, finish, run  # noqa: E402

exe = sys.argv[1]
W, H = 13, 7   # odd sizes: rows are padded


def scene(x, y):
    return ((x * 37) & 0xFF, (y * 53) & 0xFF, ((x + y) * 29) & 0xFF)


def bmp(depth, width, height, pixels, palette=None, header=40, compression=0, masks=None, colors_used=None,
        top_down=False):
    """A BMP by hand: `pixels(x, y)` gives the stored value."""
    if depth <= 8:
        stride = (width * depth + 31) // 32 * 4
    else:
        stride = (width * depth // 8 + 3) // 4 * 4
    rows = []
    for r in range(height):
        y = r if top_down else height - 1 - r
        bits, nbits, row = 0, 0, bytearray()
        for x in range(width):
            v = pixels(x, y)
            if depth < 8:
                bits = bits << depth | v
                nbits += depth
                if nbits == 8:
                    row.append(bits)
                    bits, nbits = 0, 0
            else:
                row += v.to_bytes(depth // 8, "little")
        if nbits:
            row.append(bits << (8 - nbits))
        rows.append(bytes(row).ljust(stride, b"\0"))
    data = b"".join(rows)
    pal = b""
    if palette:
        entry = 3 if header == 12 else 4
        pal = b"".join(bytes((c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF, 0)[:entry]) for c in palette)
    extra = b"".join(struct.pack("<I", m) for m in masks) if masks and header == 40 else b""
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, depth)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, -height if top_down else height, 1, depth, compression,
                           len(data), 2835, 2835, len(palette) if colors_used is None and palette else (colors_used or 0), 0)
        if header > 40:
            m = masks or (0, 0, 0)
            info += struct.pack("<IIII", m[0], m[1], m[2], 0) + bytes(header - 56)
    offset = 14 + len(info) + len(extra) + len(pal)
    head = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    return head + info + extra + pal + data


PROGRAM = """
import displayio
def show(name):
    try:
        b = displayio.OnDiskBitmap(name)
    except Exception as e:
        print(name, type(e).__name__, e)
        return
    s = b.pixel_shader
    rows = []
    for y in range(b.height):
        if isinstance(s, displayio.Palette):
            rows.append(" ".join("%06x" % s[b[x, y]] for x in range(b.width)))
        else:
            rows.append(" ".join("%06x" % b[x, y] for x in range(b.width)))
    print(name, b.width, b.height, len(s) if isinstance(s, displayio.Palette) else "cc", "|".join(rows))
for name in NAMES:
    show(name)
"""


def decoded(out):
    result = {}
    for line in out.splitlines():
        name, rest = line.split(" ", 1)
        result[name] = rest
    return result


def pillow_rows(path, mask=None):
    im = Image.open(path).convert("RGB")
    rows = []
    for y in range(im.height):
        px = []
        for x in range(im.width):
            r, g, b = im.getpixel((x, y))
            v = r << 16 | g << 8 | b
            px.append("%06x" % (v & mask if mask else v))
        rows.append(" ".join(px))
    return im.width, im.height, "|".join(rows)


with tempfile.TemporaryDirectory() as tmp:
    files = {}
    rgb = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            rgb.putpixel((x, y), scene(x, y))
    rgb.save(os.path.join(tmp, "rgb24.bmp"))
    rgb.convert("RGBA").save(os.path.join(tmp, "rgb32.bmp"))
    rgb.convert("P", palette=Image.ADAPTIVE, colors=200).save(os.path.join(tmp, "p8.bmp"))
    rgb.convert("P", palette=Image.ADAPTIVE, colors=16).save(os.path.join(tmp, "p4.bmp"))
    rgb.convert("1").save(os.path.join(tmp, "mono.bmp"))
    four = [0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF]
    files["p2.bmp"] = bmp(2, W, H, lambda x, y: (x + y) % 4, palette=four)
    files["os2.bmp"] = bmp(8, W, H, lambda x, y: (x * y) % 4, palette=four + [0x808080] * 252, header=12)
    files["top.bmp"] = bmp(24, W, H, lambda x, y: scene(x, y)[0] << 16 | scene(x, y)[1] << 8 | scene(x, y)[2],
                           top_down=True)
    files["c555.bmp"] = bmp(16, W, H, lambda x, y: (x & 31) << 10 | (y * 4 & 31) << 5 | (x + y) & 31)
    files["c565.bmp"] = bmp(16, W, H, lambda x, y: (x & 31) << 11 | (y * 9 & 63) << 5 | (x + y) & 31, compression=3,
                            masks=(0xF800, 0x07E0, 0x001F))
    files["c565v4.bmp"] = bmp(16, W, H, lambda x, y: (x & 31) << 11 | (y * 9 & 63) << 5 | (x + y) & 31, header=108,
                              compression=3, masks=(0xF800, 0x07E0, 0x001F))
    # Colour counts outside 1 .. 2^depth mean a full palette; one colour means black and white.
    files["count_huge.bmp"] = bmp(8, 2, 1, lambda x, y: x, palette=[0x102030, 0x405060] + [0] * 254,
                                  colors_used=0xFFFFFFFF)
    files["count_one.bmp"] = bmp(1, 2, 1, lambda x, y: x, palette=[0x123456, 0x654321], colors_used=1)
    damaged = {
        "depth0.bmp": bmp(8, 2, 2, lambda x, y: 0, palette=four)[:28] + b"\0\0" + bmp(8, 2, 2, lambda x, y: 0, palette=four)[30:],
        "depth64.bmp": bmp(8, 2, 2, lambda x, y: 0, palette=four)[:28] + b"\x40\0" + bmp(8, 2, 2, lambda x, y: 0, palette=four)[30:],
        "negheight.bmp": bytearray(bmp(24, 2, 2, lambda x, y: 0)),
        "header56.bmp": bytearray(bmp(24, 2, 2, lambda x, y: 0)),
        "rle.bmp": bytearray(bmp(8, 2, 2, lambda x, y: 0, palette=four)),
        "short.bmp": b"BM" + bytes(10),
        "notbmp.bmp": b"GIF89a" + bytes(40),
        "offset.bmp": bytearray(bmp(24, 2, 2, lambda x, y: 0)),
        "wide.bmp": bytearray(bmp(24, 2, 2, lambda x, y: 0)),
        "truncated.bmp": bmp(24, W, H, lambda x, y: 0)[:80],
    }
    struct.pack_into("<i", damaged["negheight.bmp"], 22, -10)      # top-down, but only 2 rows in the file
    struct.pack_into("<I", damaged["header56.bmp"], 14, 56)
    struct.pack_into("<I", damaged["rle.bmp"], 30, 1)
    struct.pack_into("<I", damaged["offset.bmp"], 10, 1 << 20)
    struct.pack_into("<i", damaged["wide.bmp"], 18, 40000)
    files.update(damaged)
    for name, data in files.items():
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
    good = ["rgb24.bmp", "rgb32.bmp", "p8.bmp", "p4.bmp", "mono.bmp", "p2.bmp", "os2.bmp", "top.bmp", "c555.bmp",
            "c565.bmp", "c565v4.bmp"]
    names = good + ["count_huge.bmp", "count_one.bmp"] + list(damaged)
    out = decoded(run(exe, tmp, "NAMES = %r\n" % names + PROGRAM))
    # Pillow reads no 2-bit files: that one is checked against its own palette.
    p2_rows = "|".join(" ".join("%06x" % four[(x + y) % 4] for x in range(W)) for y in range(H))
    expect("p2.bmp", out["p2.bmp"], "%d %d 4 %s" % (W, H, p2_rows))
    good.remove("p2.bmp")
    for name in good:
        # 16-bit pixels keep five or six bits a channel; 32-bit ones carry alpha above the colour.
        mask = {"c565.bmp": 0xF8FCF8, "c565v4.bmp": 0xF8FCF8, "c555.bmp": 0xF8F8F8, "rgb32.bmp": 0xFFFFFF}.get(name)
        w, h, rows = pillow_rows(os.path.join(tmp, name), mask)
        got = out.get(name, "missing").split(" ")
        if len(got) < 4 or not got[0].isdigit():
            expect(name, " ".join(got), "a decoded picture")
            continue
        expect(name + " size", (int(got[0]), int(got[1])), (w, h))
        mine = " ".join(got[3:])
        if mask:
            mine = "|".join(" ".join("%06x" % (int(v, 16) & mask) for v in r.split(" ")) for r in mine.split("|"))
        expect(name + " pixels", mine, rows)
    expect("huge colour count", out["count_huge.bmp"], "2 1 256 102030 405060")
    expect("one colour", out["count_one.bmp"], "2 1 2 000000 ffffff")
    invalid = "ValueError Invalid file"
    expect("depth 0", out["depth0.bmp"], invalid)
    expect("depth 64", out["depth64.bmp"], invalid)
    expect("height -10", out["negheight.bmp"], invalid)
    expect("header 56", out["header56.bmp"], "ValueError Only Windows format, uncompressed BMP supported: given header size is 56")
    expect("rle", out["rle.bmp"], "ValueError RLE-compressed BMP not supported")
    expect("short", out["short.bmp"], invalid)
    expect("not a bmp", out["notbmp.bmp"], invalid)
    expect("data offset", out["offset.bmp"], invalid)
    expect("width", out["wide.bmp"], invalid)
    expect("truncated", out["truncated.bmp"], invalid)

    # Mutated headers: whatever the bytes, an error or a picture, never a crash.
    rng = random.Random(9)
    seeds = [files["p2.bmp"], files["c565.bmp"], files["os2.bmp"], open(os.path.join(tmp, "p8.bmp"), "rb").read()]
    names = []
    for i in range(120):
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 6)):
            data[rng.randrange(min(len(data), 80))] = rng.randrange(256)
        if rng.random() < 0.2:
            data = data[:rng.randrange(len(data))]
        name = "fuzz%d.bmp" % i
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
        names.append(name)
    fuzz = run(exe, tmp, "NAMES = %r\n" % names + PROGRAM.replace("for y in range(b.height)", "for y in range(min(b.height, 4))")
               .replace("for x in range(b.width)", "for x in range(min(b.width, 4))"))
    expect("fuzzed files answered", len(fuzz.splitlines()), len(names))
finish("bmp")
