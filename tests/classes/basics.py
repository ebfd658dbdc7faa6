# Class statements, instances and their members, class attributes, and what a class
# reports about itself.


class Empty:
    pass


class Counter:
    start = 10

    def __init__(self, step=1):
        self.value = self.start
        self.step = step

    def tick(self):
        self.value += self.step
        return self.value


c = Counter(5)
print(c.tick(), c.tick(), c.value, Counter.start)

# A member shadows the class attribute of the same name; deleting it shows the class's again.
c.start = 99
print(c.start, Counter.start)
del c.start
print(c.start)

# Class attributes are shared until an instance stores its own.
Counter.start = 20
print(Counter().value, c.value)

# A bound method remembers its instance; the function stays a plain function on the class.
tick = c.tick
print(tick(), Counter.tick(c))

# Names the class and its instances report.
print(Empty.__name__, type(Empty()) is Empty, type(Empty) is type)
print(Empty.__bases__, Counter.__bases__)
print(len(c.__dict__), c.__dict__['value'], c.__dict__['step'])
print('tick' in Counter.__dict__, 'start' in Counter.__dict__, 'value' in Counter.__dict__)
print(c.__class__ is Counter, c.__class__.__name__)

# __dict__ is a copy: changing the instance later does not change it. (Here it differs
# from CPython on purpose, where __dict__ is the live namespace: this prints False True.)
snapshot = c.__dict__
c.extra = 1
print('extra' in snapshot, 'extra' in c.__dict__)

# Attributes through the built-in functions.
setattr(c, 'named', 'yes')
print(getattr(c, 'named'), hasattr(c, 'named'), hasattr(c, 'missing'), getattr(c, 'missing', 'dflt'))
delattr(c, 'named')
print(hasattr(c, 'named'))

# Identity: every instance is equal only to itself, and hashes by identity.
a, b = Empty(), Empty()
print(a == a, a == b, a != b, a is not b, hash(a) == hash(a))
d = {a: 1, b: 2}
print(d[a], d[b])

# Class bodies run once, in order, and may use their own names.
class Body:
    print('body runs')
    x = 1
    y = x + 1
    def f(self):
        return Body.y


print(Body.y, Body().f())

# A class defined inside a function, closing over the function's variable.
def make(n):
    class Inner:
        def get(self):
            return n
    return Inner


print(make(7)().get(), make(8).__name__)

# Truth: an instance without __bool__ or __len__ is true.
print(bool(Empty()), not Empty())
print(callable(Empty), callable(Empty()), callable(c.tick))
