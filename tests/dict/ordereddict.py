# OrderedDict: insertion order through stores, deletes, clear, popitem (the most recent),
# move_to_end, fromkeys, update and |; equality that compares order between OrderedDicts and
# never holds against a plain dict (CPython compares those as plain dicts).
from collections import OrderedDict

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, repr(e.args))

od = OrderedDict()
print(od)
od["keys"] = 1
od["items"] = 2
od[0] = 3
print(od, list(od), str(od))
print(OrderedDict([(1, 2), (3, 4)], keys=5, items=6))

for k in (5, 6, 7, 8):
    od[k] = k
del od[8]
del od[5]
print(list(od))
print(od.popitem(), od.popitem(), list(od))
od.clear()
od[2] = 2
od[1] = 1
print(od)
print(od.popitem(), od.popitem())
check(lambda: od.popitem())
od[1] = 1
print(od)

od = OrderedDict()
for k in (1, 2, 3, 4):
    od[k] = k * 10
print(od.move_to_end(2), od)
od.move_to_end(4, False)
print(od)
od.move_to_end(2, last=False)
print(od)
od.move_to_end(3)
print(od)
check(lambda: od.move_to_end(9))
check(lambda: od.move_to_end(2, keys=False))
check(lambda: OrderedDict.move_to_end({1: 1}, 1))
print(len(od))

print(OrderedDict.fromkeys((9, 8, 7)), type(OrderedDict.fromkeys("a")).__name__)
o2 = OrderedDict()
o2.update(OrderedDict([(9, 9), (8, 8)]))
print(o2, type(o2 | {1: 1}).__name__, o2.copy() == o2, type(o2.copy()).__name__)

a = OrderedDict([(1, 2), (3, 4)])
b = OrderedDict([(3, 4), (1, 2)])
print(a == b, a == OrderedDict([(1, 2), (3, 4)]), a == {1: 2, 3: 4}, {1: 2, 3: 4} == a)
c = a.copy()
c[5] = 6
print(a == c, a != c)
