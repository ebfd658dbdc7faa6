# struct: sizes with and without native alignment, packing and unpacking every code, and
# the errors, whose buffer-size messages are this system's own RuntimeErrors. Unlike python3,
# a count of 0 adds no alignment (calcsize("b0i") is 1) and unpack takes a third argument.
import struct


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


SIZES = ["bi", "<bi", ">bi", "!bi", "3s", "0i", "b0i", "", "=", "bhiq", "<bhiq", "2h3x", "@xi", "ee", "5s2s", "b3i"]
print("calcsize", [(f, struct.calcsize(f)) for f in SIZES])

PACKS = [
    (">H", 258), ("<H", 258), ("<h", -2), (">i", -2), ("<I", 4294967295), ("<q", -1), (">Q", 2**64 - 1),
    ("<b", -128), ("<B", 255), ("<l", 7), ("<L", 7), ("<f", 1.5), (">d", -2.5), ("<e", 0.5), ("<x",),
    ("3s", b"abcdef"), ("5s", b"ab"), ("s", b""), ("bi", 1, 2), ("<bi", 1, 2), ("2h", 1, 2), ("<2s2b", b"xy", 3, 4),
]
for args in PACKS:
    print("pack", args, attempt(lambda: struct.pack(*args)))

UNPACKS = [
    ("<I", b"\x01\x00\x00\x00"), (">h", b"\xff\xfe"), ("xb", b"\x00\x05"), ("bi", b"\x01\x00\x00\x00\x02\x00\x00\x00"),
    ("<q", b"\xff" * 8), ("<Q", b"\xff" * 8), ("<f", b"\x00\x00\xc0\x3f"), ("<d", b"\x00\x00\x00\x00\x00\x00\x04\xc0"),
    ("<e", b"\x00\x3c"), ("3s", b"abc"), ("2s2s", b"abcd"), ("", b""),
]
for fmt, data in UNPACKS:
    print("unpack", fmt, attempt(lambda: struct.unpack(fmt, data)))
print("unpack with a third argument", struct.unpack("<H", b"\x01\x02", 99))
print("unpack from a bytearray", struct.unpack("<H", bytearray(b"\x01\x02")))

print("unpack_from", struct.unpack_from("<H", b"\x01\x02\x03", 1), struct.unpack_from("<H", b"\x01\x02\x03", -2),
      struct.unpack_from("b", b"\x07\x08"), struct.unpack_from(format="<H", buffer=b"\x00\x01\x02", offset=1))

buf = bytearray(10)
struct.pack_into("<hxi", buf, 1, -2, 7)
print("pack_into", buf)
struct.pack_into(">H", buf, -2, 258)
print("pack_into from the end", buf)
struct.pack_into("2x", buf, 0)
print("pad bytes are written", buf[:2])
print("round trip", struct.unpack("<bBhHiIqQfde", struct.pack("<bBhHiIqQfde", -1, 2, -3, 4, -5, 6, -7, 8, 0.25, 0.5, -1.0)))

ERRORS = [
    ("does not fit", lambda: struct.pack("H", 65536)),
    ("negative unsigned", lambda: struct.pack("B", -1)),
    ("too few values", lambda: struct.pack("bb", 1)),
    ("too many values", lambda: struct.pack("b", 1, 2)),
    ("string counts once", lambda: struct.pack("2s", b"a", b"b")),
    ("short data", lambda: struct.unpack("<I", b"\x01\x00\x00")),
    ("long data", lambda: struct.unpack("<I", b"\x01\x00\x00\x00\x00")),
    ("unpack_from short", lambda: struct.unpack_from("<H", b"\x01\x02", 1)),
    ("unpack_from before the start", lambda: struct.unpack_from("<H", b"\x01\x02", -3)),
    ("unpack_from beyond the end", lambda: struct.unpack_from("b", b"\x01", 5)),
    ("pack_into too small", lambda: struct.pack_into("<i", bytearray(3), 0, 1)),
    ("pack_into before the start", lambda: struct.pack_into("b", bytearray(3), -4, 1)),
    ("pack_into read-only", lambda: struct.pack_into("b", b"abc", 0, 1)),
    ("equals layout", lambda: struct.pack("=b", 1)),
    ("unknown code", lambda: struct.calcsize("z")),
    ("white space", lambda: struct.calcsize("b i")),
    ("count without code", lambda: struct.calcsize("3")),
    ("float for int", lambda: struct.pack("i", 1.5)),
    ("str for float", lambda: struct.pack("f", "x")),
    ("no buffer for s", lambda: struct.pack("3s", 5)),
    ("format not str", lambda: struct.calcsize(b"i")),
    # Sizes saturate instead of wrapping: such a record fits no buffer.
    ("huge pack", lambda: struct.pack("4000000000i")),
    ("huge unpack", lambda: struct.unpack("4000000000i", b"")),
    ("huge unpack_from", lambda: struct.unpack_from("99999999999999999999s", b"abc")),
    ("huge pack_into", lambda: struct.pack_into("2147483647i2147483647i", bytearray(4), 0)),
]
for name, f in ERRORS:
    print(name, attempt(f))
