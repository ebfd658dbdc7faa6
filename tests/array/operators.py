# array operators: comparison of raw bytes, concatenation, repetition, in-place forms,
# membership, slices with step 1, growth by append and extend.
from array import array

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)

# Where this system differs from CPython: comparisons are of raw bytes (orderings only
# for unsigned codes), + and += take the bytes of any buffer, only step-1 slices work,
# and numbers are refused as needles.
cases = [
    ("unsigned less", lambda: array('B', [1]) < array('B', [2])),
    ("equal", lambda: (array('h', [1]) == array('h', [1]), array('h', [1]) == array('h', [2]))),
    ("equal bytes", lambda: (array('B', [97]) == b'a', array('b', [97]) == b'a')),
    ("not equal", lambda: array('i', [1, 2]) != array('i', [1, 2])),
    ("no buffer", lambda: array('i', [1]) == [1]),
    ("signed order", lambda: array('b', [1]) < array('b', [2])),
    ("float equal", lambda: array('f', [1.0]) == array('f', [1.0])),
    ("codes differ", lambda: array('h', [1]) == array('i', [1])),
    ("concat bytes", lambda: array('b', [1]) + b'xyz'),
    ("concat part", lambda: array('h', [1]) + b'abc'),
    ("concat arrays", lambda: array('h', [1]) + array('h', [2, 3])),
    ("concat no buffer", lambda: array('h', [1]) + [2]),
    ("repeat", lambda: (array('h', [1, 2]) * 2, array('h', [1]) * 0, array('h', [5]) * -1)),
    ("repeat float", lambda: array('h', [1]) * 1.5),
    ("membership", lambda: (b'\x01' in array('B', [1]), 'x' in array('B', [1]))),
    ("number membership", lambda: 1 in array('B', [1])),
    ("slice", lambda: (array('h', [1, 2, 3])[1:], array('h', [1, 2, 3])[:0], array('h', [1, 2, 3])[-2:-1])),
    ("step slice", lambda: array('h', [1, 2, 3])[::2]),
    ("index", lambda: (array('h', [1, 2, 3])[-1], array('I', [2**32 - 1])[0])),
    ("index range", lambda: array('h', [1])[1]),
    ("index type", lambda: array('h', [1])['0']),
    ("truth", lambda: (bool(array('h')), bool(array('h', [0])), len(array('q', [1, 2, 3])))),
    ("hash", lambda: hash(array('h'))),
    ("iteration", lambda: [x * 2 for x in array('H', [1, 2, 3])]),
]
for name, f in cases:
    check(name, f)

a = array('h', [1, 2])
alias = a
a += array('h', [3])
a += b'\x04\x00'
a *= 2
print(a, alias is a)
for i in range(20):
    a.append(i)
print(len(a), a[-1])
a.extend([7, 8])
a.extend(array('h', [9]))
a.extend(a)
print(len(a), a[:3], a[-3:])

# Slice stores move the tail to fit.
b = array('i', [0, 1, 2, 3, 4])
b[1:3] = array('i', [10, 11, 12, 13])
print(b)
b[2:6] = array('i')
print(b)
b[:] = array('i', [7])
print(b)
def store(target, value):
    target[0:1] = value
    return target
check("store different size", lambda: store(b, array('h', [1])))
check("store list", lambda: store(b, [1]))
check("store bytes into wide", lambda: store(b, b'abcd'))
c = array('B', [1, 2, 3])
c[1:2] = b'xyz'
print(c)
def delete(target):
    del target[0]
check("delete", lambda: delete(c))

# Repetition sizes are checked before anything is allocated.
check("repeat huge", lambda: array('i', [1]) * (2**30 + 1))
check("repeat beyond word", lambda: array('i', [1]) * 2**31)
