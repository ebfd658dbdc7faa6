# bytearray: construction, printing, element access, growth, the operators and the
# bytes methods applied to its contents.

def check(name, f):
    try:
        print(name, repr(f()))
    except Exception as e:
        print(name, type(e).__name__, e)

cases = [
    ("empty", lambda: bytearray()),
    ("zeros", lambda: bytearray(3)),
    ("from bytes", lambda: bytearray(b'ab\x00\xff')),
    ("from list", lambda: bytearray([0, 65, 255])),
    ("from str", lambda: bytearray("ab", "utf-8")),
    ("from str utf8", lambda: bytearray("é", "utf-8")),
    ("from range", lambda: bytearray(range(3))),
    ("from generator", lambda: bytearray(x + 48 for x in range(3))),
    ("quotes", lambda: bytearray(b"it's")),
    ("index", lambda: (bytearray(b'abc')[0], bytearray(b'abc')[-1])),
    ("slice", lambda: bytearray(b'abcdef')[1:4]),
    ("concat", lambda: (bytearray(b'ab') + b'cd', bytearray(b'ab') + bytearray(b'c'))),
    ("repeat", lambda: bytearray(b'ab') * 3),
    ("equal", lambda: (bytearray(b'a') == b'a', b'a' == bytearray(b'a'), bytearray(b'a') == bytearray(b'b'))),
    ("order", lambda: (bytearray(b'a') < b'b', bytearray(b'b') <= bytearray(b'a'))),
    ("in", lambda: (b'\x01' in bytearray(b'\x01\x02'), b'' in bytearray(), b'\x02\x01' in bytearray(b'\x01\x02'))),
    ("in bytearray needle", lambda: bytearray(b'bc') in bytearray(b'abcd')),
    ("len bool", lambda: (len(bytearray(b'abc')), bool(bytearray()), bool(bytearray(1)))),
    ("list", lambda: list(bytearray(b'\x00\x7f\xff'))),
    ("bytes of it", lambda: bytes(bytearray(b'xy'))),
    # The bytes methods give bytes here (bytearray in CPython).
    ("methods", lambda: (bytearray(b'a,b').split(b','), bytearray(b'abc').find(b'c'), bytearray(b' x ').strip())),
    ("more methods", lambda: (bytearray(b'ab').upper(), bytearray(b'abc').replace(b'b', b'B'), bytearray(b'xyz').hex())),
    ("decode", lambda: bytearray(b'caf\xc3\xa9').decode()),
    ("fromhex", lambda: bytearray.fromhex('01 ff')),
    ("startswith", lambda: (bytearray(b'abc').startswith(b'ab'), bytearray(b'abc').endswith(b'bc'))),
    ("count", lambda: bytearray(b'aaba').count(b'a')),
]
for name, f in cases:
    check(name, f)

# Failures (the messages are this system's own).
errors = [
    ("count and more", lambda: bytearray(3, 1)),
    ("str alone", lambda: bytearray("ab")),
    ("value high", lambda: bytearray([256])),
    ("value low", lambda: bytearray([-1])),
    ("value kind", lambda: bytearray([1.0])),
    ("not iterable", lambda: bytearray(1.5)),
    ("number in", lambda: 1 in bytearray(b'\x01')),
    ("index range", lambda: bytearray(b'a')[1]),
    ("step slice", lambda: bytearray(b'abc')[::2]),
    ("hash", lambda: hash(bytearray())),
    ("negative size", lambda: bytearray(-1)),
]
for name, f in errors:
    check(name, f)

# Mutation.
b = bytearray(b'hello')
b[0] = 72
b[-1] = ord('O')
print(b)
b[1:3] = b'EY'
print(b)
b[1:3] = b''
print(b)
b[1:1] = bytearray(b'123')
print(b)
b.append(33)
b.extend(b' there')
b.extend([46, 46])
b += b'!'
print(b, len(b))
def store(target, i, v):
    target[i] = v
    return target
check("store high", lambda: store(bytearray(1), 0, 256))
check("store kind", lambda: store(bytearray(1), 0, 'a'))
check("store range", lambda: store(bytearray(1), 1, 0))
c = bytearray(b'ab')
c *= 3
print(c)
c *= 0
print(c, len(c))
