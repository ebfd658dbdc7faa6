# Generators: iteration, send, throw, close, pend_throw and their misuse.
def gen():
    got = yield 1
    print("got", got)
    got = yield 2
    print("got", got)
    return 3


g = gen()
print(next(g))
print(g.send("a"))
try:
    g.send("b")
except StopIteration as e:
    print("StopIteration", e.value)
try:
    next(g)
except StopIteration as e:
    print("finished again", e.args)

# Sending a value into a generator that has not started.
g = gen()
try:
    g.send(1)
except TypeError as e:
    print("TypeError:", e)
print(g.send(None))


# throw: the exception appears at the yield; the generator may catch it.
def catcher():
    while True:
        try:
            yield "ready"
        except ValueError as e:
            print("caught", e)
            yield "after"


g = catcher()
print(next(g))
print(g.throw(ValueError("boom")))
print(next(g))
try:
    g.throw(KeyError, KeyError("k"))
except KeyError:
    print("KeyError passed through")
try:
    next(g)
except StopIteration:
    print("closed by the exception")


# close: GeneratorExit at the yield.
def closer():
    try:
        yield 1
    finally:
        print("cleaning up")


g = closer()
next(g)
print(g.close())
print(g.close())


def stubborn():
    try:
        yield 1
    except GeneratorExit:
        yield 2


g = stubborn()
next(g)
try:
    g.close()
except RuntimeError as e:
    print("RuntimeError:", e)

# Closing a generator that never started runs nothing.
g = closer()
print(g.close())


# A StopIteration raised in the body becomes RuntimeError.
def leaky():
    yield 1
    raise StopIteration


g = leaky()
next(g)
try:
    next(g)
except RuntimeError as e:
    print("RuntimeError:", e)


# Resuming a generator from inside itself.
def selfish():
    yield me.send(None)


me = selfish()
try:
    next(me)
except ValueError as e:
    print("ValueError:", e)


# pend_throw (not in CPython) schedules an exception for the next resumption.
def pending():
    try:
        yield 1
        yield 2
    except OSError as e:
        print("pending arrived", e)
        yield 3


g = pending()
print(next(g))
print(g.pend_throw(OSError("late")))
print(next(g))


# yield from: values pass through, the return value is the expression's value.
def inner():
    x = yield "i1"
    print("inner got", x)
    yield "i2"
    return 5


def outer():
    r = yield from inner()
    print("inner returned", r)
    yield from [7, 8]
    return "done"


g = outer()
print(next(g))
print(g.send("s"))
print(next(g))
print(next(g))
try:
    next(g)
except StopIteration as e:
    print("outer returned", e.value)


# Closing the outer generator while it delegates closes the inner one.
def inner2():
    try:
        yield 1
    finally:
        print("inner closed")


def outer2():
    try:
        yield from inner2()
    finally:
        print("outer closed")


g = outer2()
next(g)
g.close()


# throw into a delegating generator reaches the inner one.
def inner3():
    try:
        yield 1
    except ValueError:
        yield "inner handled"


def outer3():
    yield from inner3()


g = outer3()
next(g)
print(g.throw(ValueError))

# Generator expressions and consumers.
print([y for y in (x * x for x in [1, 2, 3])])
print(sum(x for x in [1, 2, 3]), all(x > 0 for x in [1, 2]), any(x > 5 for x in [1, 2]))
print(3 in (x for x in [1, 2, 3]))
a, b, c = (x for x in "abc")
print(a, b, c)
