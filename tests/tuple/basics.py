# tuple: construction, the one empty tuple, printing, hashing, items and slices of step 1,
# count and index, the operators, immutability, and tuples of a class derived from tuple.
# Error messages are this system's own.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

print((), (1,), (1, 2), ((),), (1, "a", None, [2], (3,)), tuple(), tuple([1, 2]), tuple("ab"), tuple(range(3)))
print(tuple(x for x in range(9)), tuple({"k": 0}), tuple(b"a"), tuple([]))
t = (1, 2)
empty = ()
print(tuple(t) is t, tuple([]) is empty, (1, 2)[2:] is empty, (1,)[:0] is empty, type(t).__name__)
check(lambda: tuple(1))
check(lambda: tuple((1,), (2,)))
check(lambda: tuple(x=1))
print(len(()), len((1, 2, 3)), bool(()), bool((0,)), not (), repr(("q",)), str((None, 1.5)))

# hash(()) is the identity word of the empty tuple; each item adds its hash (this system's
# hash, unlike CPython's).
print(hash(()) == id(()), hash((1, 2)) - hash(()), hash((1, (2, 3))) == hash((1, (2, 3))), hash(("a",)) == hash(("a",)))
check(lambda: hash((1, [2])))
check(lambda: hash(([],)))
d = {(1, 2): "pair", (): "empty"}
print(d[(1, 2)], d[()])

t = (10, 20, 30, 40)
print(t[0], t[-1], t[True], t[1:3], t[:], t[-2:], t[5:], t[3:1], t[-100:100])
check(lambda: t[4])
check(lambda: t[-5])
check(lambda: t["a"])
# Slices of tuples take step 1 only (this system's rule).
check(lambda: t[::2])
check(lambda: t[::-1])
check(lambda: t[::1])
check(lambda: t[::0])


def store():
    t[0] = 1


def delete():
    del t[0]


check(store)
check(delete)

t = (1, 2, 1, "1", 1.0)
print(t.count(1), t.count("1"), t.count(9), ().count(0))
print(t.index(2), t.index(1, 1), t.index(1, -3), t.index("1", 0, 4))
check(lambda: t.index(2, 2))
check(lambda: t.index(9))
check(lambda: (1,).index(1, 5))

print((1, 2) == (1, 2), (1, 2) != (1, 3), (1, 2) < (1, 2, 0), (2,) > (1, 9), (1,) <= (1,), ("b",) >= ("a", "z"))
print((1,) == [1], () == [], (1, 2) == (1.0, 2.0), ((1, 2), 3) < ((1, 3), 0))
check(lambda: (1,) < [1])
check(lambda: (1,) < "1")
print((1,) + (2, 3), () + (), (1,) + ())
check(lambda: (1,) + [2])
check(lambda: (1,) + None)
t = (1,)
u = t
t += (2,)
print(t, u, t is u)
print((1, 2) * 2, 2 * (1,), (1,) * 0, (1,) * -1, () * 5, (1,) * 1, (1,) * True)
t = (0,)
t *= 3
print(t)
check(lambda: (1,) * 1.0)
check(lambda: (0,) * 2**30)
check(lambda: (0, 0) * 2**30)
check(lambda: (0,) * 2**31)
print(1 in (1, 2), 3 in (1, 2), (1,) in ((1,),), 3 not in ())
a, b = (1, 2)
(c, *d), e = (3, 4, 5), 6
print(a, b, c, d, e)
for x in (7, 8):
    print(x)


class Pair(tuple):
    def swapped(self):
        return Pair((self[1], self[0]))


p = Pair((1, 2))
print(p, len(p), p[0], p[-1], p[0:1], p.swapped(), p.count(2), p.index(2), list(p), isinstance(p, tuple))
print(p == (1, 2), (1, 2) == p, p + (3,), (0,) + p, p * 2, hash(p) == hash((1, 2)), p < (1, 3), (1, 1) < p)
