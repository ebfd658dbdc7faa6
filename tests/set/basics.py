# set and frozenset: construction, printing, truth and length, hashing of frozensets,
# the operators with their result types, the in-place forms on both types, and the
# comparisons. A set iterates in its table's order (not CPython's), so sets of several
# elements are shown sorted.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, repr(e.args))

def show(s):
    return type(s).__name__, sorted(s)

print(set(), frozenset(), type(frozenset()).__name__)
print(show(set([3, 1, 3, 2])), len(set([3, 1, 3, 2])), {1}, frozenset([5]), str(frozenset("a")))
print(set({"keys": 1}), sorted(set("abca")), set(range(0)))
check(lambda: set([1], [2]))
check(lambda: set(x=1))
check(lambda: set(1))
check(lambda: frozenset(1))

print(bool(set()), bool({0}), len({1, 2}), not set())
check(lambda: hash(set()))
print(hash(frozenset({1, 2})) == hash(frozenset({2, 1})), hash(frozenset({1, 2})) == hash(frozenset({1})))
big = set([2, 40, 1])
big.discard(40)
print(hash(frozenset(big)) == hash(frozenset({1, 2})))
d = {frozenset({1, 2}): 5}
print(d[frozenset({2, 1})])
check(lambda: {{1}: 1})

# Operators: the left operand's type for |, ^ and -; always set for & (CPython gives the
# left operand's type there too).
a = {1, 2, 3}
b = {2, 3, 4}
fa = frozenset(a)
print(show(a | b), show(a & b), show(a - b), show(a ^ b))
print(show(fa | b), show(fa ^ b), show(fa - b), show(fa & b), show(fa & fa), show(b | fa))
print(show(frozenset({1}) & {1}))
check(lambda: a | [1])
check(lambda: a < 1)
check(lambda: a + b)
print(1 in a, 9 in a)
print(a - a, a ^ a, (a & a) == a, show(a))

# In-place forms change a set and return it; on a frozenset they make a new object.
a = {1, 2}
b = {2, 3}
x = a
x |= b
print(x is a, show(a))
x -= b
print(x is a, show(a))
x ^= b
print(show(a))
x &= b
print(show(a))
x -= x
print(a)
def ior(g, b):
    g |= b
    return g

def ixor(g, b):
    g ^= b
    return g

def iand(g, b):
    g &= b
    return g

def isub(g, b):
    g -= b
    return g

f = frozenset({1, 2})
for op in (ior, ixor, iand, isub):
    r = op(f, b)
    print(r is f, show(r), show(f))

# Comparisons: subsets and supersets; set and frozenset equal in both orders.
a = {1, 2}
b = {1, 2, 3}
c = {2, 1}
print(a < b, a < c, a <= c, b > a, a > b, b >= b, a == c, a == b, a != b)
f = frozenset({1, 2})
print(a == f, f == a, f == 1, a == [1, 2], {7} <= {8})
