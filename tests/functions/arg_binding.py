# Binding a call's arguments to a function's parameters, and every binding error.
def show(f, *args, **kwargs):
    try:
        print(f(*args, **kwargs))
    except TypeError as e:
        print("TypeError:", e)


def ab(a, b):
    return (a, b)


show(ab, 1, 2)
show(ab, b=1, a=2)
show(ab, 1, 2, 3)
show(ab)
show(ab, b=1)
show(ab, 1, a=2)
show(ab, 1, 2, c=3)


def full(a, b=2, *c, d, e=5, **g):
    return (a, b, c, d, e, g)


show(full, 1, d=4)
show(full, 1)
show(full, 1, 2, 3, 4, d=5, e=6, z=7)
show(full, 1, d=4, a=2)


def defaults(a, b=10, c=20):
    return (a, b, c)


show(defaults, 1)
show(defaults, 1, 2)
show(defaults, 1, c=3)
show(defaults)
show(defaults, 1, 2, 3, 4)


def kwonly(*, k):
    return k


show(kwonly)
show(kwonly, k=1)
show(kwonly, 1)


def kwonly_default(*, k=3, m):
    return (k, m)


show(kwonly_default, m=1)
show(kwonly_default)


def star(*args):
    return args


show(star)
show(star, 1, 2)
show(star, k=1)


def starstar(**kw):
    return kw


show(starstar)
show(starstar, x=1)
show(starstar, 1)


def both(a, *args, b, **kw):
    return (a, args, b, kw)


show(both, 1, 2, 3, b=4, c=5)
show(both, a=1, b=2)

# Default values are evaluated once, at definition time.
n = 1


def frozen(x=n):
    return x


n = 2
show(frozen)
show(lambda: 0)
show(lambda *a, **k: (a, k), 1, x=2)
