# dict methods: clear and copy, fromkeys, get, setdefault, pop and popitem, update from
# mappings, pairs and keywords. What has several keys is shown sorted, as a dict iterates
# in its table's order.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, repr(e.args))

def items(d):
    return sorted(d.items(), key=repr)

d = {1: 2, "keys": 3}
c = d.copy()
print(type(c).__name__, c == d, c is d)
print(d.clear(), d, len(c))
d[5] = 5
print(d, items(c))

# fromkeys: None or the given value; the class decides the type.
print(items(dict.fromkeys([1, 2, 3])), items(dict.fromkeys((1, 2), "get")))
print(items({}.fromkeys("ab", 0)), type(dict.fromkeys([])).__name__)
check(lambda: dict.fromkeys(5))

# get, setdefault.
d = {1: 10}
print(d.get(1), d.get(2), d.get(2, 99))
print(d.setdefault(2, 99), d.setdefault(2, 100), d.setdefault(3), items(d))

# pop with and without a default; popitem until empty.
print(d.pop(1), len(d), d.pop(1, 7), d.pop(2), items(d))
check(lambda: d.pop(1))
d = {2: 20, 1: 10, 3: 30}
got = [d.popitem(), d.popitem(), d.popitem()]
print(sorted(got), d)
check(lambda: d.popitem())
check(lambda: d.get())
check(lambda: d.pop())

# update: a mapping, itself, pairs from any iterable, keywords (which win), nothing.
d = {1: 1}
print(d.update({1: 100, 2: 200}), items(d))
d.update(d)
print(items(d))
d.update([(3, 300), ("keys", 1)], keys=2, items=3)
print(items(d))
e = {}
e.update(keys=2)
e.update()
print(e)
check(lambda: d.update([{4}]))
check(lambda: d.update([(1, 2, 3)]))
check(lambda: d.update(1))
check(lambda: d.update({}, {}))
