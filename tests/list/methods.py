# list methods: append, clear, copy, count, extend, index, insert, pop, remove, reverse,
# with their edge cases and messages (this system's own texts).

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

a = []
print(a.append(1), a.append([2]), a)
a.clear()
print(a, len(a), a.clear(), a)
a = [1, [2]]
b = a.copy()
print(b, b is a, b == a, b[1] is a[1])

a = [1, 2, 1, 1.0, True, "1", (1,)]
print(a.count(1), a.count("1"), a.count(3), [].count(None), [[]].count([]))

a = [1]
print(a.extend([2, 3]), a.extend((4,)), a.extend(range(5, 7)), a.extend("ab"), a.extend(x for x in [0]), a)
a = [1, 2]
a.extend(a)
print(a)
a.extend([])
print(a)
check(lambda: a.extend(5))
check(lambda: a.extend())

# index(x[, start[, end]]): start and end are slice bounds, counted from the end when negative.
a = [5, 6, 7, 6, 5]
cases = [
    ("first", (6,)),
    ("from start", (6, 2)),
    ("negative start", (5, -1)),
    ("start and end", (7, 1, 3)),
    ("end excludes", (7, 0, 2)),
    ("start past the end", (5, 9)),
    ("huge negative start", (5, -100)),
    ("missing", (8,)),
]
for name, args in cases:
    try:
        print(name, a.index(*args))
    except ValueError as e:
        print(name, "ValueError", e)
print([1, 2, 3].index(2, -2))
check(lambda: [1].index(1, 5))
check(lambda: [1].index(1, "a"))

# insert(i, x): a negative i counts from the end and stops at the front; beyond the end appends.
for i in (0, 1, 2, 3, 100, -1, -2, -3, -100, True, 2**40, -2**40):
    a = [1, 2, 3]
    a.insert(i, "v")
    print(i, a)
a = []
a.insert(-5, 1)
a.insert(5, 2)
print(a)
check(lambda: [].insert("a", 1))

a = [1, 2, 3, 4]
print(a.pop(), a.pop(0), a.pop(-1), a, [1, 2, 3].pop(-1), [1, 2, 3].pop(True))
check(lambda: [].pop())
check(lambda: [1].pop(1))
check(lambda: [1].pop(-2))
check(lambda: [1].pop("x"))
# Popping most of a big list hands storage back; what is left must stay intact.
a = list(range(100))
while len(a) > 3:
    a.pop(1)
print(a)

a = [1, 2, 3, 2]
print(a.remove(2), a, a.remove(2), a)
check(lambda: a.remove(9))
check(lambda: [].remove(None))
a = [[1], [2]]
a.remove([2])
print(a)

for a in ([], [1], [1, 2], [1, 2, 3], list(range(10))):
    a.reverse()
    print(a)
