# msgpack.pack: the encoding of each kind of value (only the signed integer types and
# float 32 are written), ExtType, default, and the errors.
import io
import msgpack


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


def packed(obj, **kw):
    out = io.BytesIO()
    msgpack.pack(obj, out, **kw)
    return out.getvalue()


CASES = [
    ("fixints", [0, 127, -1, -31]),
    # -32 is written as int 8, and 128 ... 32767 as int 16.
    ("int 8", [-32, -128]),
    ("int 16", [128, 200, 32767, -129, -32768]),
    ("int 32", [32768, 70000, -32769, 2**30 - 1, -2**30]),
    ("constants", [None, False, True]),
    ("float 32", [1.5, -0.0, float("inf")]),
    ("fixstr", ["", "a", "é", "x" * 31]),
    ("str 8", ["x" * 32]),
    ("bin", [b"", b"\x00\xff", bytearray(b"ab"), memoryview(b"cd")]),
    ("arrays", [[], (1, [2]), [None] * 3]),
    ("fixmap", [{}, {"a": 1}]),
    ("ext", [msgpack.ExtType(5, b"A"), msgpack.ExtType(1, b"ab"), msgpack.ExtType(127, b"abcd"),
             msgpack.ExtType(0, b"12345678"), msgpack.ExtType(2, b"3" * 16), msgpack.ExtType(3, b"xyz")]),
]
for name, values in CASES:
    print(name, [packed(v) for v in values])

# The 4-byte length forms need more memory than a script has: the unit suite covers them.
print("bin lengths", [packed(b"\x00" * n)[:3] for n in (255, 256)])
print("str lengths", [packed("y" * n)[:3] for n in (255, 256)])
print("array lengths", [packed([0] * n)[:3] for n in (15, 16)])
print("map 16", packed({i: i for i in range(16)})[:3])

print("big int", attempt(lambda: packed(2**40)))
print("default", packed(2**40, default=lambda o: str(o)))
print("default on nested", packed([1, {2}], default=lambda o: sorted(o)))
print("default result not packed again", attempt(lambda: packed({1}, default=lambda o: o)))
print("default a type", attempt(lambda: packed(2**40, default=str)))


def make_closure():
    k = 1
    return lambda o: k


def generator(o):
    yield o


class Callable:
    def __call__(self, o):
        return 1


print("default a closure", attempt(lambda: packed(2**40, default=make_closure())))
print("default a generator function", attempt(lambda: packed(2**40, default=generator)))
print("default a callable instance", attempt(lambda: packed(2**40, default=Callable())))
print("default a bound method", packed(2**40, default=Callable().__call__), packed(2**40, default=hex))
print("other objects", [attempt(lambda: packed(v)) for v in ({1}, __import__("collections").OrderedDict(), object())])
print("ext data without buffer", attempt(lambda: packed(msgpack.ExtType(1, 5))))
print("not a stream", attempt(lambda: msgpack.pack(1, 5)))
print("keywords", attempt(lambda: msgpack.pack(obj=1, stream=io.BytesIO())))

loop = [1]
loop.append(loop)
print("self-containing", attempt(lambda: packed(loop)))

e = msgpack.ExtType(code=9, data=b"z")
print("ExtType", type(e).__name__, e.code, e.data, e == msgpack.ExtType(9, b"z"), e == e)
e.code = 10
e.data = b"new"
print("assigned", e.code, e.data, packed(e))
print("code out of range", attempt(lambda: msgpack.ExtType(128, b"")), attempt(lambda: msgpack.ExtType(-1, b"")))


def set_code(v):
    e.code = v


print("assign out of range", attempt(lambda: set_code(-1)), attempt(lambda: set_code(200)))
