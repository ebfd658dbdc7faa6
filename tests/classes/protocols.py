# The container, iterator, call and text protocols of instances: __getitem__,
# __setitem__ and __delitem__; __iter__ and __next__, and iteration through __getitem__
# alone; __call__; __str__ and __repr__ in print, str(), repr() and formatting.


class Grid:
    def __init__(self):
        self.cells = {}
        self.log = ''

    def __getitem__(self, key):
        self.log += 'g'
        return self.cells.get(key, '.')

    def __setitem__(self, key, value):
        self.log += 's'
        self.cells[key] = value

    def __delitem__(self, key):
        self.log += 'd'
        del self.cells[key]


g = Grid()
g[1, 2] = 'x'
g['k'] = 'y'
print(g[1, 2], g['k'], g[0, 0])
del g['k']
print(g['k'], g.log)
try:
    del g['k']
except KeyError:
    print('KeyError')


# An iterator class: __iter__ returns itself, __next__ raises StopIteration at the end.
class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n + 1


print([v for v in Countdown(3)], sum(Countdown(4)))
it = iter(Countdown(2))
print(it is iter(it), next(it), next(it))
try:
    next(it)
except StopIteration:
    print('StopIteration')

# An iterable whose __iter__ is a generator.
class Evens:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        for i in range(self.n):
            if i % 2 == 0:
                yield i


print([v for v in Evens(7)], 4 in Evens(7), 5 in Evens(7))
a, b, c = Evens(6)
print(a, b, c)


# Only __getitem__: iteration goes 0, 1, 2 ... until IndexError.
class Squares:
    def __getitem__(self, i):
        if i >= 4:
            raise IndexError(i)
        return i * i


print([v for v in Squares()], 9 in Squares(), 10 in Squares())


# __call__ makes instances callable with every kind of argument.
class Adder:
    def __init__(self, base):
        self.base = base

    def __call__(self, x, *more, scale=1):
        return (self.base + x + sum(more)) * scale


add = Adder(10)
print(add(1), add(1, 2, 3), add(1, scale=2), callable(add), callable(Adder))


# __str__ for print and str(), __repr__ for repr() and inside containers.
class Both:
    def __str__(self):
        return 'str-form'

    def __repr__(self):
        return 'repr-form'


class ReprOnly:
    def __repr__(self):
        return 'only-repr'


print(Both(), str(Both()), repr(Both()), [Both()], (Both(),))
print(ReprOnly(), str(ReprOnly()), [ReprOnly()])
print('%s %r' % (Both(), Both()), '{} {!r}'.format(Both(), Both()))


# __repr__ of an instance may be another instance: it is printed in str form.
class Wrapper:
    def __init__(self, inner):
        self.inner = inner

    def __repr__(self):
        return 'W(' + repr(self.inner) + ')'


print(Wrapper(Wrapper(ReprOnly())))


# __class__ inside a method is the class being defined.
class Here:
    def which(self):
        return __class__.__name__


class There(Here):
    pass


print(There().which(), type(There()).__name__)
