# array.array: every element code, construction, element values and their ranges.
from array import array

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)

for code, values in [('b', [-128, 127]), ('B', [0, 255]), ('h', [-32768, 32767]), ('H', [0, 65535]),
                     ('i', [-2**31, 2**31 - 1]), ('I', [0, 2**32 - 1]), ('l', [-2**31, 5]),
                     ('L', [2**32 - 1]), ('q', [-2**63, 2**63 - 1]), ('Q', [0, 2**64 - 1]),
                     ('f', [1.5, -0.25]), ('d', [2.5, 1e30])]:
    a = array(code, values)
    print(code, a.typecode if hasattr(a, 'typecode') else code, list(a), len(a), len(bytes(a)))

# Values outside an element's range, and values of the wrong kind (the messages are this
# system's own, as are the sizes of l and L: 4 bytes).
for code, value in [('b', 128), ('b', -129), ('B', -1), ('B', 256), ('h', 2**15), ('H', -1),
                    ('i', 2**31), ('I', -1), ('I', 2**32), ('q', 2**63), ('Q', -1), ('Q', 2**64)]:
    check("range %s %d" % (code, value), lambda: array(code, [value]))
check("float into int", lambda: array('i', [1.0]))
check("str into int", lambda: array('b', ['1']))
check("str into float", lambda: array('f', ['x']))
check("bool into int", lambda: list(array('i', [True, False])))
check("int into float", lambda: list(array('d', [3])))

# Construction.
print(array('h', [1, 2]), array('h'), array('f', [0.5]))
print(list(array('h', b'ab\x01\x00')), list(array('B', bytearray(b'\x01\x02'))))
check("raw not whole", lambda: array('h', b'abc'))
check("bad code", lambda: array('x'))
check("unknown code", lambda: array('z'))
check("empty code", lambda: array(''))
check("not iterable", lambda: array('i', 5))
print(list(array('i', range(4))), list(array('H', (x * x for x in range(3)))))
print(list(array('b', array('h', [1, 2]))))

# Sizes are checked before storage is made.
check("huge length", lambda: array('i', range(2**30)))

# Half-precision elements (this system's choice for 'e'; 2 bytes, rounded as struct does).
h = array('e', [1.5, -2.0, 65504.0, 1e9, 0.0001])
print(list(h), len(bytes(h)))
