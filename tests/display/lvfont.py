"""Writes fonts in the LVGL binary format for the tests: a few glyphs of given pixels."""
import struct


def section(tag, body):
    return struct.pack("<I", 8 + len(body)) + tag + body


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


def font(glyphs, ranges, font_size=10, ascent=8, advance=0, bpp=1, head_patch=None):
    """`glyphs`: list of (advance, x, y, rows) for ids 1.. (rows: lists of pixel values);
    `ranges`: (start, length, first_id, format, entries) with entries a list for formats 0 and 3."""
    head = bytearray(35)
    struct.pack_into("<HH", head, 6, font_size, ascent)
    struct.pack_into("<H", head, 22, advance)
    head[26] = 1                  # 32-bit glyph offsets
    head[29], head[30], head[31], head[32] = bpp, 6, 6, 8
    if head_patch:
        head_patch(head)
    records, data = b"", b""
    base = 12 + 16 * len(ranges)  # record data follows the records, counted from the section start
    for start, length, first, fmt, entries in ranges:
        payload = b""
        if fmt == 0:
            payload = bytes(entries)
        elif fmt == 3:
            payload = b"".join(struct.pack("<H", e) for e in entries)
        records += struct.pack("<IIHHHBB", base + len(data), start, length, first, len(entries or []), fmt, 0)
        data += payload
    cmap = struct.pack("<I", len(ranges)) + records + data
    glyf, offsets = b"", [8]
    for adv, x, y, rows in glyphs:
        offsets.append(8 + len(glyf))
        b = Bits()
        h, w = len(rows), len(rows[0]) if rows else 0
        b.put(adv, 8)
        b.put(x & 63, 6)
        b.put(y & 63, 6)
        b.put(w, 6)
        b.put(h, 6)
        for row in rows:
            for v in row:
                b.put(v, bpp)
        glyf += b.bytes()
    loca = struct.pack("<I", len(offsets)) + b"".join(struct.pack("<I", o) for o in offsets)
    return section(b"head", bytes(head)) + section(b"cmap", cmap) + section(b"loca", loca) + section(b"glyf", glyf)
