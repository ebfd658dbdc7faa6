# list operators: ordering and equality, concatenation, in-place extension, repetition
# (with its size limits), membership and what is unsupported. Error messages are this
# system's own; an ordering error names the operator as the comparison applied it.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

comparisons = [
    ([], []),
    ([1], [1]),
    ([1, 2], [1, 2, 0]),
    ([1, 3], [1, 2, 9]),
    ([2], [1, 5]),
    (["a"], ["b"]),
    ([[1, 2]], [[1, 3]]),
    ([1.5], [1]),
    ([None], [None]),
]
for x, y in comparisons:
    print(x, y, x < y, x <= y, x == y, x != y, x > y, x >= y)
print([1] == (1,), [1] != (1,), [] == None, [1] == "1")
check(lambda: [1] < (1,))
check(lambda: [1] >= None)
check(lambda: [1, None] < [1, 2])
# The comparison of the first unequal pair decides; equal items are not ordered again.
print([1, None] == [1, None], [1, None] < [2, None])

print([1] + [2, 3], [] + [], [[1]] + [[2]])
check(lambda: [1] + (2,))
check(lambda: [1] + "a")
a = [1]
b = a
a += [2]
a += (3,)
a += range(4, 6)
a += "x"
print(a, b is a)
a += a
print(a)


def iadd(v):
    global a
    a += v
    return a


check(lambda: iadd(7))

repeats = [
    ([1, 2], 2),
    ([1, 2], 1),
    ([1, 2], 0),
    ([1, 2], -3),
    ([], 1000),
    ([[]], 3),
    ([0], True),
]
for x, n in repeats:
    print(x * n, n * x)
# `*=` rebinds the name to a new list; the old one stays as it was (CPython repeats in place).
a = [1, 2]
b = a
a *= 2
print(a, b, a is b)
check(lambda: [1] * 1.5)
check(lambda: [1] * "2")
check(lambda: [1] * [2])
# Sizes: 2^30 items or more cannot be held, and a count beyond 32 bits cannot be used.
check(lambda: [0] * (2**30 + 1))
check(lambda: [0, 0] * 2**29)
check(lambda: [0] * 2**31)
check(lambda: [0, 0, 0] * 2**30)
check(lambda: len([0] * 1000))

print(1 in [1, 2], 3 in [1, 2], [1] in [[1]], 3 not in [1, 2], None in [])
check(lambda: hash([]))
check(lambda: -[1])
check(lambda: [1] - [1])
