# list slices: loads with any step, stores and deletes with step 1 (growing, shrinking,
# assigning a list to part of itself), and the errors for other steps and values.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

a = list(range(10))
loads = [
    ("whole", slice(None)),
    ("head", slice(3)),
    ("tail", slice(7, None)),
    ("middle", slice(2, 5)),
    ("negative bounds", slice(-3, -1)),
    ("stop before start", slice(6, 2)),
    ("bounds past the ends", slice(-100, 100)),
    ("step 2", slice(None, None, 2)),
    ("step 3 from 1", slice(1, None, 3)),
    ("reversed", slice(None, None, -1)),
    ("reversed from 7", slice(7, None, -2)),
    ("reversed 8 to 2", slice(8, 2, -3)),
    ("reversed empty", slice(2, 8, -1)),
    ("huge step", slice(1, None, 2**31 - 1)),
    ("huge negative step", slice(None, None, -2**31 + 1)),
    ("huge negative step from 5", slice(5, None, -2**30)),
    ("bool bounds", slice(False, True)),
]
for name, s in loads:
    print(name, a[s])
print(a[::2], a[::-1], a[1:2], a[5:], a[:0], [][::-1], [1, 2, 3][1::2**31 - 1])
b = a[:]
print(b == a, b is a)
check(lambda: a[::0])
# Slice parts must be machine integers (CPython takes any integer).
check(lambda: a["a":])
check(lambda: a[:1.5])
check(lambda: a[::2**31])


def assign(target, s, value):
    target[s] = value
    return target


# Stores with step 1: the value's items replace the slice and the rest moves.
print(assign([1, 2, 3], slice(1, 2), [7, 8, 9]))
print(assign([1, 2, 3], slice(0, 3), []))
print(assign([1, 2, 3], slice(1, 1), (5, 6)))
print(assign([1, 2, 3], slice(3, None), [4]))
print(assign([1, 2, 3], slice(None, 0), [0]))
print(assign([1, 2, 3], slice(-1, None), ["z"]))
print(assign([1, 2, 3], slice(2, 0), [9]))
print(assign([1, 2, 3, 4, 5], slice(1, 4), ("x",)))
print(assign(list(range(8)), slice(2, 6), list(range(20))))
# A list assigned to part of itself gives its items as they stand once it has grown.
a = [1, 2, 3]
a[1:2] = a
print(a)
a = [1, 2, 3]
a[:] = a
print(a)
a = [1, 2, 3]
a[0:0] = a
print(a)
# Only lists and tuples are accepted as values, and only step 1 (CPython takes any
# iterable, and extended slices of the same length).
check(lambda: assign([1, 2, 3], slice(0, 1), range(2)))
check(lambda: assign([1, 2, 3], slice(0, 1), 5))
check(lambda: assign([1, 2, 3], slice(0, 1), "ab"))
check(lambda: assign([1, 2, 3], slice(None, None, 2), [0, 0]))
check(lambda: assign([1, 2, 3], slice(None, None, -1), [0, 0, 0]))

a = list(range(6))
del a[0:2]
print(a)
del a[-2:]
print(a)
del a[5:]
print(a)
del a[:]
print(a, len(a))
a = [1, 2, 3]


def delete(s):
    del a[s]


check(lambda: delete(slice(None, None, 2)))
print(a)
