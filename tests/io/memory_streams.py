# io.StringIO and io.BytesIO: in-memory streams with the generic stream methods.
import io

def check(name, f):
    try:
        print(name, repr(f()))
    except Exception as e:
        print(name, type(e).__name__, e)

print(io.StringIO('abc').read(2), io.StringIO('abc').read(-1))
b = io.BytesIO(b'abc')
print(b.read(), b.read())

# Writing past the end fills the gap with zeros.
s = io.BytesIO()
s.seek(3)
s.write(b'x')
print(s.getvalue(), s.tell())

s = io.BytesIO(b'abc')
print(s.seek(-10, 2), s.seek(5), s.read(), s.seek(-1, 1), s.seek(1, 0), s.read(1))
# A negative absolute position is OSError EINVAL here (ValueError in CPython).
check("seek negative", lambda: s.seek(-1))

# A stream made from bytes copies them on the first write; the bytes never change.
src = b'abc'
s = io.BytesIO(src)
s.write(b'X')
print(src, s.getvalue(), s.read())

# Lines.
print(list(io.StringIO('a\nb')), list(io.StringIO('')))
s = io.StringIO('one\ntwo\n\nthree')
print(repr(s.readline()), repr(s.readline()), repr(s.readline()), repr(s.readline()), repr(s.readline()))
s = io.StringIO('abcdef\n')
print(repr(s.readline(3)), repr(s.readline()), repr(s.readline(-1)))
# The in-memory streams have no readlines (CPython's do).
check("no readlines", lambda: io.StringIO('a').readlines())

# Text reads count characters, not bytes.
t = io.StringIO('aé€b')
print(t.read(2), t.read(2), repr(t.read(2)))
t = io.StringIO('é€x\n')
print(repr(t.readline(2)), repr(t.readline()))

# readinto and the write forms.
s = io.BytesIO(b'hello world')
buf = bytearray(5)
print(s.readinto(buf), buf)
# (CPython's readinto takes no count.)
print(s.readinto(buf, 2), buf)
s = io.BytesIO()
print(s.write(b'abcdef'), s.write(bytearray(b'gh')), s.write(memoryview(b'ij')), s.getvalue())
s = io.StringIO()
print(s.write('x'), s.write('yé'), s.getvalue(), len(s.getvalue()))

# Constructors: either type takes a str or bytes initial value, and an integer only
# reserves room (CPython is stricter about both).
print(repr(io.StringIO(5).getvalue()), repr(io.BytesIO(5).getvalue()))
print(repr(io.StringIO(b'x').getvalue()), repr(io.BytesIO('y').getvalue()))
print(io.BytesIO(bytearray(b'ab')).getvalue(), io.BytesIO(memoryview(b'cd')).read())
# Further arguments and keywords are not examined.
print(io.StringIO('x', 'ignored').read(), io.BytesIO(b'y', 1, extra=2).read())
check("no buffer", lambda: io.BytesIO(1.5))

# Closing.
s = io.StringIO('data')
s.close()
check("read closed", lambda: s.read())
check("getvalue closed", lambda: s.getvalue())
check("write closed", lambda: s.write('x'))
check("close twice", lambda: s.close())

# As a context manager and as a print target.
with io.StringIO() as s:
    print('to', 'stream', sep='-', end='!', file=s)
    print(42, file=s)
    text = s.getvalue()
print(repr(text))
check("closed by with", lambda: s.getvalue())

# The printed form names the type and the address.
print(repr(io.StringIO())[:15], repr(io.BytesIO())[:14], repr(io.BytesIO())[-1])

# Positions near 2^32: a write whose end would wrap fails with EFBIG, one that only needs
# an impossible buffer with MemoryError; neither changes the contents.
s = io.BytesIO(b'keep')
print(s.seek(2**31 - 1), s.seek(2**31 - 1, 1))
check("write wraps", lambda: s.write(b'xyz'))
check("write too large", lambda: s.write(b'x'))
print(s.getvalue(), s.seek(0, 2))
