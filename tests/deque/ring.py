# collections.deque: a fixed ring of maxlen + 1 slots; appends at either end drop the
# item at the other end when full, unless the deque was made to raise instead.
# This deque is the bounded one of this system, so the expected output is its own.
from collections import deque

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)

d = deque((), 2)
d.append(1); d.append(2); d.append(3)
print("drops oldest", list(d), len(d))
d.appendleft(0)
print("drops newest", list(d))

strict = deque((), 2, 1)
strict.append(1); strict.append(2)
check("append full", lambda: strict.append(3))
check("appendleft full", lambda: strict.appendleft(3))
print("unchanged", list(strict))

zero = deque((), 0)
zero.append(1)
print("maxlen 0", list(zero), len(zero), bool(zero))
check("negative maxlen", lambda: deque((), -1))

d = deque([1, 2, 3], 5)
d.appendleft(0)
print("index", d[0], d[-1], d[2])
print("pop", d.pop(), d.popleft(), list(d), len(d))
d[0] = 'first'
d[-1] = 'last'
print("store", list(d))
check("index high", lambda: d[2])
check("index low", lambda: d[-3])
check("index type", lambda: d['a'])
def delete():
    del d[0]
check("delete", delete)
check("pop empty", lambda: deque((), 1).pop())
check("popleft empty", lambda: deque((), 1).popleft())

# The ring wraps: many appends and pops keep the order.
d = deque((), 3)
out = []
for i in range(10):
    d.append(i)
    if i % 3 == 2:
        out.append(d.popleft())
print("wrap", out, list(d))
d.extend('ab')
print("extend", list(d))

# Regression: extending a deque by itself never ended (its iterator chased the put slot).
# It appends the items held at the call, also when the ring has wrapped or is full.
for items, maxlen, flags in (([1, 2], 5, 0), ([1, 2], 3, 0), ([1, 2], 2, 0), ([], 2, 0), ([1, 2], 2, 1)):
    d = deque(items, maxlen, flags)
    check("self extend %d %d" % (maxlen, flags), lambda: (d.extend(d), list(d)))
d = deque([1, 2, 3], 4)
d.popleft(); d.append(4); d.append(5)
d.extend(d)
print("self extend wrapped", list(d))
print("truth", bool(deque((), 1)), bool(deque([1], 1)))

# Iterating while appending sees the new items; nothing raises.
d = deque([1, 2], 4)
seen = []
for x in d:
    seen.append(x)
    if x == 1:
        d.append(3)
print("live iteration", seen)

check("not iterable", lambda: deque(5, 2))
check("keywords", lambda: deque((), maxlen=2))
check("unhashable", lambda: hash(deque((), 1)))
# Sizes are checked before the ring is allocated.
check("huge maxlen", lambda: deque((), 2**30))
check("word maxlen", lambda: deque((), 2**31 - 1))
