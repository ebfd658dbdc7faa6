# bytes: the constructor's forms, indexing by byte, iteration, the operators and repr.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

print(bytes(), bytes(3), bytes([1, 2, 255]), bytes((65, 66)), bytes(b"xy"), bytes("é", "utf-8"), bytes("a", "utf-8", "strict"))
print(bytes(0), bytes([0, 1, 2]), bytes(x for x in [97, 98]))
# The messages are this system's own.
check(lambda: bytes(-1))
check(lambda: bytes([256]))
check(lambda: bytes([-1]))
check(lambda: bytes("a"))
check(lambda: bytes(1, 2))
check(lambda: bytes(["a"]))
check(lambda: bytes(1.5))

b = b"\x00ab\xff"
print(len(b), b[0], b[1], b[-1], b[True])
check(lambda: b[4])
check(lambda: b[-5])
check(lambda: b["a"])
print([x for x in b"az\x80"])

print(b"ab" + b"cd", b"ab" * 2, 2 * b"ab", b"ab" * 0, b"" + b"x")
check(lambda: b"a" + "b")
print(b"ab" < b"b", b"\xff" > b"a", b"ab" <= b"ab", b"abc" >= b"abd", b"a" == b"a", b"a" != b"b", b"a" == "a")
print(b"ell" in b"hello", b"" in b"a", 97 in b"abc", 120 in b"abc")
check(lambda: "a" in b"abc")
print(hash(b"abc") == hash(b"ab" + b"c"), bool(b""), bool(b"\x00"))

print(repr(b"it's"), repr(b'"'), repr(b"\\\n\r\t\x7f\x80\xff"), str(b"q"))
print(str(b"h\xc3\xa9", "utf-8"), str(b"", "utf-8"))
print(b"abc".decode(), b"h\xc3\xa9".decode("utf-8"), "hé".encode().decode())
