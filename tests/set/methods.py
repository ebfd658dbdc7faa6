# set methods: add, discard, remove, pop, clear, copy, the algebra methods over any
# iterables, the subset tests and update; frozenset has only the methods that build new
# objects.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, repr(e.args))

def show(s):
    return type(s).__name__, sorted(s)

s = set()
print(s.add(1), s.add(2), s.add(1), len(s), s.__contains__(2), s.__contains__(3))
s.discard(9)
s.discard(2)
print(s)
check(lambda: s.remove(5))
print(s.remove(1), s)
check(lambda: s.pop())
s.add(4)
s.add(6)
p = s.pop()
print(p in (4, 6), len(s), s.clear(), s)

f = frozenset({1, 2, 3})
fc = f.copy()
print(type(fc).__name__, fc == f)
check(lambda: f.add(1))
check(lambda: f.pop())

a = {1, 2, 3, 4}
print(show(a.difference([1], (2, 9))), show(a), a.difference(a), type(a.difference()).__name__)
print(show(f.difference([1])))
print(a.difference_update([1], (2, 9)), show(a))
a.difference_update(a)
print(a)

a = {1, 2, 3}
# intersection makes a set for a frozenset too (CPython: a frozenset).
print(show(a.intersection([3, 1, 7])), show(f.intersection([1])))
print(a.intersection_update((2, 3)), show(a), a.intersection_update(a), show(a))

print(a.isdisjoint([1, 4]), a.isdisjoint([1, 3]), a.issubset([1, 2, 3]), a.issubset([1, 2]))
print(a.issuperset([3]), a.issuperset((3, 5)), a.issuperset([]), f.issubset(range(5)))

print(show(a.symmetric_difference([3, 4])), show(f.symmetric_difference([3, 4])))
# Each element of the other iterable toggles in turn, so a repeated one toggles back (CPython
# takes the other iterable as a set).
print(a.symmetric_difference_update([3, 4, 4]), show(a))
print(show(a.union((5,))), show(f.union((5,))))
print(a.update([7], {8, 2}), show(a), len(a))

items = [5, 5, "keys"]
s = set(items)
s.add(6)
print(len(s), sorted(s, key=repr))
check(lambda: s.add([]))
check(lambda: s.update(1))
