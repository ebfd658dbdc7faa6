# memoryview: views of any buffer, element and slice access, writability, cast, and views
# kept safe when their object's storage is reallocated.
from array import array

# (The messages are this system's own.)
def check(name, f):
    try:
        print(name, repr(f()))
    except Exception as e:
        print(name, type(e).__name__, e)

def store(target, index, value):
    target[index] = value
    return target

ba = bytearray(b'abcdef')
m = memoryview(ba)
print(len(m), m[0], m[-1], bytes(m), list(m[1:3]), m[1:][0], bytes(m[2:][1:3]))
m[1] = 65
print(ba)
m[2:4] = b'XY'
print(ba)
m[0:2] = memoryview(b'12')
print(ba)
check("store changes length", lambda: store(m, slice(1, 2), b'xy'))
check("readonly element", lambda: store(memoryview(b'abc'), 0, 1))
check("readonly slice", lambda: store(memoryview(b'abc'), slice(0, 1), b'x'))
check("not a buffer", lambda: memoryview(5))
check("no concat", lambda: memoryview(b'a') + b'b')
check("step slice", lambda: memoryview(b'abc')[::2])
def delete(target):
    del target[0]
check("delete", lambda: delete(memoryview(bytearray(1))))

# Views of views describe the same elements.
inner = memoryview(ba)[2:]
outer = memoryview(inner)
outer[0] = 122
print(ba, bytes(outer), len(outer))

# cast re-reads the same bytes.
print(len(memoryview(bytearray(4)).cast('i')), list(memoryview(bytearray(b'\x01\x00\x02\x00')).cast('h')))
check("cast not whole", lambda: memoryview(bytearray(3)).cast('h'))
check("cast odd offset", lambda: memoryview(bytearray(8))[1:5].cast('i'))
print(list(memoryview(bytearray(8))[4:8].cast('i')), memoryview(bytearray(8))[4:].cast('h')[0])
w = memoryview(bytearray(4)).cast('I')
w[0] = 2**32 - 1
print(w[0], bytes(w))
check("cast readonly stays", lambda: store(memoryview(b'abcd').cast('i'), 0, 1))

# Views of arrays see their elements.
a = array('h', [1, -2, 3])
v = memoryview(a)
print(len(v), v[1], list(v), v[1:].cast('B')[0])
v[0] = 100
print(a)

# Comparisons and membership.
print(memoryview(b'ab') == b'ab', memoryview(b'ab') == memoryview(b'ab'), memoryview(b'a') == b'b')
print(b'a' in memoryview(b'abc'))

# A view taken before the bytearray grows sees the same elements in the new storage,
# never the storage that was given back. (CPython refuses to resize a bytearray while
# a view of it exists; here the view follows its object.)
grow = bytearray(b'0123')
before = memoryview(grow)
tail = before[2:]
for i in range(50):
    grow.extend(b'more bytes to move the storage')
grow[0] = 120
print(before[0], bytes(before), bytes(tail), len(before))
before[1] = 121
print(grow[:4])
# One taken before it shrinks refuses elements the object no longer has.
shrink = bytearray(b'abcdef')
view = memoryview(shrink)[2:6]
shrink[1:] = b''
check("after shrink", lambda: view[0])
check("after shrink iterate", lambda: list(view))
check("after shrink bytes", lambda: bytes(view))
shrink.extend(b'bcdef')
print(bytes(view), len(view))

# A slice store from a view of the same storage copies the source first.
s = bytearray(b'abcdef')
s[2:4] = memoryview(s)[0:4]
print(s)
t = bytearray(b'abcdef')
t[0:4] = memoryview(t)[2:4]
print(t)
u = bytearray(b'abcdef')
u.extend(memoryview(u)[1:3])
print(u)
