# msgpack.unpack: every type of the format, including those the packer never writes, the
# choices of use_list and ext_hook, and bad data.
import io
import msgpack


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


def unpacked(data, **kw):
    return msgpack.unpack(io.BytesIO(data), **kw)


CASES = [
    ("fixints", [b"\x00", b"\x7f", b"\xe0", b"\xff"]),
    ("unsigned", [b"\xcc\xc8", b"\xcd\xff\xff", b"\xce\xff\xff\xff\xff", b"\xcf\xff\xff\xff\xff\xff\xff\xff\xff"]),
    ("signed", [b"\xd0\x80", b"\xd1\x80\x00", b"\xd2\x80\x00\x00\x00", b"\xd3\x80\x00\x00\x00\x00\x00\x00\x00"]),
    ("floats", [b"\xca\x3f\xc0\x00\x00", b"\xcb\x3f\xf8\x00\x00\x00\x00\x00\x00", b"\xcb\x7f\xf8\x00\x00\x00\x00\x00\x01"]),
    ("constants", [b"\xc0", b"\xc2", b"\xc3"]),
    ("strings", [b"\xa0", b"\xa1\x41", b"\xa2\xc3\xa9", b"\xd9\x03abc", b"\xda\x00\x01z", b"\xdb\x00\x00\x00\x01z"]),
    ("bin", [b"\xc4\x00", b"\xc4\x02\x00\xff", b"\xc5\x00\x01x", b"\xc6\x00\x00\x00\x01y"]),
    ("arrays", [b"\x90", b"\x92\x01\x91\x02", b"\xdc\x00\x01\xc0", b"\xdd\x00\x00\x00\x01\xc3"]),
    ("maps", [b"\x80", b"\x81\xa1a\x01", b"\x82\x01\x02\x01\x03", b"\xde\x00\x01\x01\x02", b"\xdf\x00\x00\x00\x01\x01\x02"]),
    # Text must be UTF-8; the bin types carry other bytes.
    ("bad text", [b"\xa1\xff", b"\xd9\x02\xc3\x28"]),
    ("invalid", [b"\xc1", b"\x91\xc1"]),
    ("end of data", [b"", b"\x92\x01", b"\xa3ab"[:1]]),
    ("short field", [b"\xca\x00", b"\xa3ab", b"\xcd\x01"]),
    ("unhashable key", [b"\x81\x90\x01"]),
]
for name, items in CASES:
    print(name, [attempt(lambda: unpacked(d)) for d in items])

print("tuples", unpacked(b"\x92\x01\x91\x02", use_list=False), unpacked(b"\x90", use_list=0))
e = unpacked(b"\xd4\x05\x41")
print("fixext", type(e).__name__, e.code, e.data)
print("negative code", unpacked(b"\xd4\xff\x41").code)
print("ext sizes", [unpacked(d).data for d in (b"\xd5\x01ab", b"\xd6\x01abcd", b"\xd7\x01" + b"8" * 8,
                                                   b"\xd8\x01" + b"g" * 16, b"\xc7\x03\x01xyz", b"\xc8\x00\x01\x01q",
                                                   b"\xc9\x00\x00\x00\x00\x01")])
print("ext_hook", unpacked(b"\xd4\x05\x41", ext_hook=lambda c, d: d), unpacked(b"\x91\xd4\x05\x41", ext_hook=lambda c, d: (c, d)))
print("ext_hook not a function", attempt(lambda: unpacked(b"\xc0", ext_hook=5)))
print("not a stream", attempt(lambda: msgpack.unpack(5)))
print("long data", len(unpacked(b"\xc5\x03\x00" + b"x" * 768)), len(unpacked(b"\xda\x01\x00" + b"s" * 256)))

# Nesting deeper than the native stack allows ends in RuntimeError.
print("deep nesting", attempt(lambda: unpacked(b"\x91" * 20000)))

# Values read one after another from the same stream.
s = io.BytesIO()
for v in (1, "two", [3.5, None], {"k": b"v"}):
    msgpack.pack(v, s)
s.seek(0)
print("sequence", [msgpack.unpack(s) for _ in range(4)], attempt(lambda: msgpack.unpack(s)))
