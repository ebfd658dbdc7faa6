# Generators: suspension and resumption, send, throw, close, yield from with the
# delegate's return value, and closing an outer generator while it delegates.

def count(n):
    i = 0
    while i < n:
        yield i
        i += 1
    return "done"

print([v for v in count(4)])

def inner():
    yield 1
    yield 2
    return 5

def outer():
    r = yield from inner()
    print("inner returned", r)
    yield r + 1

print([v for v in outer()])

def echo():
    received = None
    while True:
        received = yield received
        if received == "stop":
            return "stopped"

g = echo()
print(next(g))
print(g.send("a"))
print(g.send("b"))
try:
    g.send("stop")
except StopIteration as e:
    print("StopIteration value", e.value)

def catcher():
    while True:
        try:
            yield "ready"
        except ValueError as e:
            print("caught in generator:", e)

g = catcher()
next(g)
print(g.throw(ValueError("thrown")))

def closing():
    try:
        yield 1
        yield 2
    finally:
        print("closing cleanup")

g = closing()
next(g)
g.close()
print("closed")

def inner2():
    try:
        yield "a"
        yield "b"
    except GeneratorExit:
        print("inner saw GeneratorExit")
        raise

def outer2():
    try:
        yield from inner2()
    except GeneratorExit:
        print("outer saw GeneratorExit")
        raise

g = outer2()
print(next(g))
g.close()
print("closed while delegating")

# yield from a plain iterator, and sending into it
def from_list():
    yield from [10, 20, 30]

print([v for v in from_list()])

# a generator that returns at once
def empty():
    return
    yield

print([v for v in empty()])

# generator expressions and a generator in a for loop with break
squares = (x * x for x in [0, 1, 2, 3, 4])
for s in squares:
    if s > 5:
        break
    print("square", s)
print("rest", [v for v in squares])

# exceptions from a delegate pass through yield from
def bad():
    yield 1
    raise ValueError("from delegate")

def wrapper():
    try:
        yield from bad()
    except ValueError as e:
        print("wrapper caught", e)
        yield "recovered"

print([v for v in wrapper()])

# a generator whose body raises StopIteration surfaces as RuntimeError
def leaky():
    yield 1
    raise StopIteration

try:
    [v for v in leaky()]
except RuntimeError as e:
    print("RuntimeError:", e)

# a generator that ignores GeneratorExit
def stubborn():
    while True:
        try:
            yield
        except GeneratorExit:
            pass

g = stubborn()
next(g)
try:
    g.close()
except RuntimeError as e:
    print("RuntimeError:", e)
