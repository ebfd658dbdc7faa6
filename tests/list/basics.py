# list: construction, printing, length and truth, item loads, stores and deletes, and
# iteration over a list that changes under the loop. Error messages are this system's own.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

print([], [1], [1, "a", None, (2,), [3], 1.5], list(), list([1, 2]), list((1, 2)), list("ab"), list(range(3)))
print(list(x * x for x in range(4)), list({"k": 1}), list(b"ab"), list([]), [[]])
a = [1, 2]
print(list(a) is a, list(a) == a, type(a).__name__)
check(lambda: list(1))
check(lambda: list([1], [2]))
check(lambda: list(x=1))
print(len([]), len([0, 0, 0]), bool([]), bool([0]), not [], repr(["q", 'it\'s']), str([None]))

a = [10, 20, 30]
print(a[0], a[2], a[-1], a[-3], a[True], a[False])
check(lambda: a[3])
check(lambda: a[-4])
check(lambda: a["1"])
check(lambda: a[1.0])
check(lambda: [][0])


def store(i, v):
    a[i] = v


def delete(i):
    del a[i]


store(0, "x")
store(-1, "z")
print(a)
check(lambda: store(3, 0))
check(lambda: store(-4, 0))
check(lambda: store("a", 0))
delete(1)
print(a)
delete(-1)
print(a)
check(lambda: delete(1))
check(lambda: delete(None))

# The iterator reads the length at every step: items appended during the loop are seen,
# and a removal shifts what comes next.
a = [1, 2, 3]
seen = []
for x in a:
    seen.append(x)
    if x == 1:
        a.append(4)
    if x == 3:
        a.pop(0)
print(seen, a)
it = iter([7])
print(next(it), list(it), list(it))
print([x for x in []], [x + 1 for x in [1, 2]], [y for x in [[1, 2], [3]] for y in x])
a, *b = [1, 2, 3]
print(a, b)
