# json.load: from native streams (what follows the value stays unread) and from any object
# with a readinto method, whose results are checked against the buffer it was given.
import io
import json


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


s = io.StringIO('{"a": 1}{"b": 2}')
print("first value", json.load(s), repr(s.read()))
s = io.BytesIO(b'[1, 2] tail')
print("bytes stream", json.load(s), repr(s.read()))
s = io.StringIO('"x"  rest')
print("string then rest", json.load(s), repr(s.read()))
print("empty stream", attempt(lambda: json.load(io.StringIO(""))))
print("no stream, no readinto", attempt(lambda: json.load(5)))


class Reader:
    """readinto in several manners: a byte per call, all at once, a result beyond the
    buffer, a result of another type, None, or a buffer resized by the call."""

    def __init__(self, mode, data=b'{"k": [1, 2, "three"], "e": "\\u00e9"}'):
        self.mode = mode
        self.data = data
        self.kept = None

    def readinto(self, buf):
        self.kept = buf
        if self.mode == "none":
            return None
        if self.mode == "huge":
            return 1000
        if self.mode == "negative":
            return -1
        if self.mode == "text":
            return "1"
        if self.mode == "resize":
            d, self.data = self.data, b""
            buf[:] = d + b" " * 80  # more than the 64 bytes it was given
            return len(buf) if d else 0
        n = 1 if self.mode == "byte" else len(buf)
        d, self.data = self.data[:n], self.data[n:]
        buf[: len(d)] = d
        return len(d)


for mode in ("byte", "block", "resize", "huge", "negative", "text", "none"):
    r = Reader(mode)
    print(mode, attempt(lambda: json.load(r)))
    # The buffer that readinto kept is an ordinary bytearray still.
    if r.kept is not None:
        r.kept[0:2] = b"ok"
        print("  kept", type(r.kept).__name__, len(r.kept) >= 64, bytes(r.kept[0:2]))

long_text = b"[" + b", ".join(b'"%d"' % i for i in range(100)) + b"]"
print("across refills", json.load(Reader("block", long_text)) == [str(i) for i in range(100)])
