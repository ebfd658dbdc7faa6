# jpegio.JpegDecoder: sources, scales, windows, skipped values and every error. The images are
# 16x16 files made by Pillow (a 4:2:0 baseline one and a progressive one).
import displayio
import io
import jpegio

BASELINE = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300140e0f120f0d14121012171514181e32211e1c1c1e3d2c"
    "2e243249404c4b47404645505a736250556d5645466488656d777b8182814e608d978c7d96737e817cffdb0043011517"
    "171e1a1e3b21213b7c5346537c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c"
    "7c7c7c7c7c7c7c7c7c7c7c7c7c7cffc00011080010001003012200021101031101ffc4001f0000010501010101010100"
    "000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d010203000411051221"
    "31410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a"
    "434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a9293949596979899"
    "9aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1"
    "f2f3f4f5f6f7f8f9faffc4001f0100030101010101010101010000000000000102030405060708090a0bffc400b51100"
    "020102040403040705040400010277000102031104052131061241510761711322328108144291a1b1c109233352f015"
    "6272d10a162434e125f11718191a262728292a35363738393a434445464748494a535455565758595a63646566676869"
    "6a737475767778797a82838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4"
    "c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9faffda000c03010002110311003f00c5"
    "86d3dab421b4f6abf0da7b55f86d3daaaa6203058bd8ffd9"
)
PROGRESSIVE = bytes.fromhex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300140e0f120f0d14121012171514181e32211e1c1c1e3d2c"
    "2e243249404c4b47404645505a736250556d5645466488656d777b8182814e608d978c7d96737e817cffdb0043011517"
    "171e1a1e3b21213b7c5346537c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c"
    "7c7c7c7c7c7c7c7c7c7c7c7c7c7cffc20011080010001003012200021101031101ffc400150001010000000000000000"
    "0000000000000403ffc4001501010100000000000000000000000000000001ffda000c03010002100310000001122e8a"
    "ffc400161000030000000000000000000000000000000102ffda00080101000105025229148a4fffc400151101010000"
    "0000000000000000000000000300ffda0008010301013f0115bfffc40016110003000000000000000000000000000000"
    "0203ffda0008010201013f016a1fffc40014100100000000000000000000000000000020ffda0008010100063f021fff"
    "c40014100100000000000000000000000000000020ffda0008010100013f211fff00ffda000c03010002000300000010"
    "23ffc4001511010100000000000000000000000000000031ffda0008010301013f109bffc40014110100000000000000"
    "000000000000000000ffda0008010201013f101fffc4001510010100000000000000000000000000000061ffda000801"
    "0100013f108a28a2ffd9"
)


def attempt(what, f):
    try:
        f()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


def rows(bm):
    for y in range(bm.height):
        print(" ".join("%04x" % bm[x, y] for x in range(bm.width)))


d = jpegio.JpegDecoder()
bm = displayio.Bitmap(16, 16, 65536)
attempt("decode before open", lambda: d.decode(bm))
print(d.open(BASELINE))
d.decode(bm, scale=3)
print("%04x %04x %04x" % (bm[0, 0], bm[1, 1], bm[2, 2]))
attempt("decode twice", lambda: d.decode(bm))

# Reduced by 2, into the middle of a larger bitmap.
print(d.open(BASELINE))
small = displayio.Bitmap(10, 10, 65536)
small.fill(0x1111)
d.decode(small, scale=1, x=1, y=1)
rows(small)

# A window: image columns 4..7 and rows 2..3 land at (0, 0); the rest keeps its fill
# (the window is bounded by the target bitmap's size).
d.open(BASELINE)
win = displayio.Bitmap(8, 4, 65536)
win.fill(0x2222)
d.decode(win, x1=4, y1=2, x2=8, y2=4)
rows(win)
full = displayio.Bitmap(16, 16, 65536)
d.open(io.BytesIO(BASELINE))
d.decode(full)
print(all(win[x, y] == full[x + 4, y + 2] for x in range(4) for y in range(2)))

# Skipped values: the source value of the top-left pixel is not written; a target value of 0x2222 is kept.
d.open(BASELINE)
skip = displayio.Bitmap(16, 16, 65536)
d.decode(skip, skip_source_index=full[0, 0])
print(skip[0, 0], skip[1, 0] == full[1, 0])
d.open(BASELINE)
keep = displayio.Bitmap(16, 16, 65536)
keep.fill(0x2222)
keep[3, 3] = 7
d.decode(keep, skip_dest_index=0x2222)
print(keep[0, 0] == 0x2222, keep[3, 3] == full[3, 3])

# A bytearray source is read where it is at decode time, not where it was at open.
grown = bytearray(BASELINE)
d.open(grown)
grown.extend(bytes(4096))
again = displayio.Bitmap(16, 16, 65536)
d.decode(again)
print(all(again[i] == full[i] for i in range(256)))

attempt("progressive", lambda: d.open(PROGRESSIVE))
attempt("not a jpeg", lambda: d.open(b"not a jpeg"))
attempt("truncated", lambda: d.open(BASELINE[:60]))
attempt("truncated data", lambda: (d.open(BASELINE[:400]), d.decode(displayio.Bitmap(16, 16, 65536))))
attempt("empty", lambda: d.open(b""))
attempt("int source", lambda: d.open(5))
attempt("text stream", lambda: d.open(io.StringIO("x")))
attempt("decode after failed open", lambda: d.decode(bm))
d.open(BASELINE)
for name, kw in (("scale 4", {"scale": 4}), ("x past width", {"x": 17}), ("y past height", {"y": 17}),
                 ("x2 below x1", {"x1": 5, "x2": 4}), ("y2 below y1", {"y1": 5, "y2": 4}),
                 ("x1 a float", {"x1": 1.5}), ("y2 too big", {"y2": 17})):
    attempt(name, lambda: d.decode(bm, **kw))
attempt("not a bitmap", lambda: d.decode(bytearray(512)))
attempt("still open", lambda: d.decode(bm, scale=2))
