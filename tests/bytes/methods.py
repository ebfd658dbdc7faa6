# bytes methods: the shared ones work on bytes with bytes arguments; hex and decode are
# bytes' own.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

b = b"hello world"
print(b.find(b"o"), b.find(b"o", 5), b.rfind(b"o"), b.index(b"w"), b.rindex(b"l"), b.count(b"l"), b.count(b""))
check(lambda: b.index(b"x"))
# Mixing bytes and str is refused (the message is this system's own).
check(lambda: b.find("o"))
print(b"/".join([b"a", b"b"]), b"".join([]), b"a b  c".split(), b"a,b".split(b","), b"a,b,c".rsplit(b",", 1))
print(b"x\ny\r\n".splitlines(), b"x\ny".splitlines(True))
print(b"abc".startswith(b"ab"), b"abc".endswith((b"x", b"c")), b"abc".startswith(b"b", 1))
print(b" ab ".strip(), b"xxaxx".strip(b"x"), b" a".lstrip(), b"a ".rstrip(), b"\xffa\xff".strip(b"\xff"))
print(b"aXa".replace(b"a", b"bb"), b"ab".replace(b"", b"."), b"a=b".partition(b"="), b"a=b=c".rpartition(b"="))
print(b"ab".center(6), b"aB1\xe9".lower(), b"aB1\xe9".upper())
print(b" ".isspace(), b"ab".isalpha(), b"12".isdigit(), b"AB".isupper(), b"ab".islower(), b"\xe9".isalpha())

print(b"\x00\xffab".hex(), b"ab".hex(":"), b"abc".hex("-"))
# Only the first character of a separator is used, and an empty one means none; an empty
# input gives the empty bytes (a deliberate difference: CPython gives '').
print(b"abc".hex("-+"), b"ab".hex(""), repr(b"".hex()))
print(bytes.fromhex("6162"), bytes.fromhex(" 61 62\n"), bytes.fromhex("FF0a"), bytes.fromhex(""))
check(lambda: bytes.fromhex("616"))
check(lambda: bytes.fromhex("6 1"))
check(lambda: bytes.fromhex("zz"))
