# dict: stores, loads and deletes with KeyError, one key for True and 1, subscripts, truth
# and length, equality, | (whose right operand may be any update source) and |=, `in`, views and the
# constructor. A dict iterates in its table's order, not in insertion order (a deliberate
# difference from CPython), so what has several keys is shown sorted here.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, repr(e.args))

def items(d):
    return sorted(d.items(), key=repr)

d = {}
d[1] = 2
d["keys"] = 3
d[1] = 4
print(len(d), d[1], items(d))
check(lambda: d[9])
del d[1]
print(len(d), d)
try:
    del d[1]
except KeyError as e:
    print("KeyError", e.args)
d[True] = "get"
d[1] = "set"
print(len(d), d[True], [k for k in d if k == 1])  # the first key object stays

# The subscript forms.
d = {}
d[1] = 10
print(d[1], d.__getitem__(1))
d.__setitem__(2, 20)
d.__delitem__(2)
check(lambda: d.__getitem__(2))
check(lambda: d.__delitem__(2))

# Printing: repr of keys and values, nested values in repr form, also through str.
print({}, {1: 2}, str({1: "a"}), {0: [1, "get"]}, {(1, 2): None}, {"q": 'it\'s'})

# Truth, length, hashing.
print(bool({}), bool({0: 0}), len({}), len({1: 1, 2: 2}), not {})
check(lambda: hash({}))
check(lambda: -{})

# Equality: by items, whatever the order of insertion or capacity.
a = {1: 2}
b = {1: 2}
print(a == b, a != b, a == {1: 3}, a == {1: 2, 5: 2}, a == 1, a == [], {} == {})
c = {}
e = {}
for k in range(5):
    c[k] = k
    e[4 - k] = 4 - k
print(c == e)

# | makes a new dict; |= updates in place; the right wins.
a = {1: 1, 2: 2}
b = {2: 20, 3: 30}
c = a | b
print(c is a, items(c), items(a))
a |= b
print(items(a))
check(lambda: a + b)
check(lambda: a < b)
check(lambda: a | [(1, 2)])
print(1 in a, 9 in a, "x" not in a)

# Views see later changes; only keys answer `in`; only values hash (by identity).
d = {1: "get"}
ks, vs, its = d.keys(), d.values(), d.items()
print(ks, vs, its)
d[2] = "set"
print(sorted(ks), sorted(vs), sorted(its), len(vs), bool(its))
print(2 in ks, 3 in ks, hash(vs) == hash(vs))
check(lambda: 2 in vs)
check(lambda: (2, "set") in its)
check(lambda: hash(ks))
check(lambda: hash(its))
d.clear()
print(bool(ks), its, list(vs))

# The constructor: pairs, then keywords; a mapping; errors.
print(dict(), type(dict()).__name__)
pairs = [(1, 2), [3, 4]]
d = dict(pairs, keys=5, items=6)
print(len(d), d[3], d["keys"], items(d))
print(items(dict(keys=5, items=6)))
copy = dict(d)
print(copy == d, copy is d)
check(lambda: dict(pairs, pairs))
check(lambda: dict([(1, 2, 3)]))
check(lambda: dict([(1,)]))
check(lambda: dict([1]))
check(lambda: dict(1))
