# Calls with * and ** arguments.
def show(*args, **kwargs):
    print(args, kwargs)


show(*[1, 2], 3, *(4, 5))
show(*"ab", **{"x": 1})
show(y=2, **{})
show(**{"a": 1}, **{"b": 2})
show(*(x for x in [1, 2, 3]))
show(*{"k": 1})
try:
    show(**{1: 2})
except TypeError as e:
    print("TypeError:", e)
try:
    show(*5)
except TypeError as e:
    print("TypeError:", e)


def ab(a, b):
    return a - b


print(ab(*[5, 3]), ab(**{"b": 3, "a": 5}), ab(5, *[3]))
try:
    ab(1, **{"a": 2})
except TypeError as e:
    print("TypeError:", e)


def count_to(n):
    i = 0
    while i < n:
        yield i
        i += 1


# Many arguments from an iterable without a length.
r = (lambda *a: a)(*count_to(300))
print(len(r), r[0], r[299])
k = (lambda **kw: kw)(**{"k" + repr(i): i for i in count_to(40)})
print(len(k), k["k0"], k["k39"])

# An argument whose evaluation grows a later * argument after the array was sized.
later = {"a": 0}


def grow():
    for i in count_to(3):
        later[i] = i
        later[i + 10] = i
        yield "g"


r = (lambda *a: a)(*grow(), *later)
total = 0
for x in r:
    if x != "g" and x != "a":
        total += x
print(len(r), r[0], r[2], len(later), total)

# The same with **: a later mapping grows while an earlier * argument is iterated. The
# positional arguments are gathered first, so the mapping's new entries are passed
# (CPython copies the mapping before it iterates the * argument).
kw = {"x": 1}


def grow_kw():
    for i in count_to(3):
        kw["k" + repr(i)] = i
        yield i


a, k = (lambda *a, **k: (a, k))(*grow_kw(), **kw)
print(a, len(k), k["x"], k["k2"])
