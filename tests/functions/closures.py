# Closures: captured variables live in cells shared by the frame and its inner functions.
def counter():
    count = 0

    def step():
        nonlocal count
        count += 1
        return count

    return step


c1 = counter()
c2 = counter()
print(c1(), c1(), c1(), c2())


# A parameter that an inner function captures is in a cell holding its value at entry.
def capture_param(x):
    def get():
        return x

    x = x * 2
    return get


print(capture_param(21)())


# Late binding: each closure sees the cell's value when it runs.
def late():
    fs = [None, None, None]
    for i in [0, 1, 2]:
        fs[i] = lambda: i
    return [f() for f in fs]


print(late())


def bind_now():
    fs = [None, None, None]
    for i in [0, 1, 2]:
        fs[i] = lambda i=i: i
    return [f() for f in fs]


print(bind_now())


# Three levels deep, with defaults and keyword arguments on the closure.
def a(x):
    def b(y):
        def c(z, w=100, *, k=1000):
            return x + y + z + w + k
        return c
    return b


print(a(1)(10)(100))
print(a(1)(10)(100, 0, k=0))
print(a(1)(10)(z=5, w=5, k=5))


# Many closed-over variables and arguments (more than fit in a small buffer).
def wide(p, q, r, s, t):
    def inner(u, v, w, x, y):
        return p + q + r + s + t + u + v + w + x + y
    return inner


print(wide(1, 2, 3, 4, 5)(6, 7, 8, 9, 10))


# A closure reading a variable that is not yet bound.
def unbound():
    def get():
        return later
    try:
        get()
    except NameError as e:
        print("NameError:", e)
    later = 1
    return get()


print(unbound())

f = lambda: 0
print(f.__name__, counter.__name__, c1.__name__)
print(counter.__globals__ is globals(), c1.__globals__ is globals())
