# getattr, setattr, delattr, hasattr and dir; the lookups that swallow errors swallow only
# ordinary ones.

def check(name, f):
    try:
        print(name, repr(f()))
    except BaseException as e:
        print(name, type(e).__name__, e)

class Point:
    scale = 2
    def __init__(self):
        self.x = 1
    def norm(self):
        return self.x * self.scale

p = Point()
print(getattr(p, 'x'), getattr(p, 'missing', 'dflt'), getattr(p, 'norm')(), getattr(Point, 'scale'))
setattr(p, 'y', 5)
print(p.y, hasattr(p, 'y'), hasattr(p, 'nope'), hasattr([], 'append'))
delattr(p, 'y')
print(hasattr(p, 'y'))
check("getattr missing", lambda: getattr(p, 'missing'))
# (The messages of the failures are this system's own.)
check("getattr name type", lambda: getattr(p, 1))
check("delattr missing", lambda: delattr(p, 'missing'))
check("setattr on int", lambda: setattr(1, 'x', 2))

# A property that raises an ordinary error counts as missing (CPython swallows only
# AttributeError); KeyboardInterrupt, SystemExit and GeneratorExit are never swallowed.
class Raising:
    def __init__(self, exc):
        self.exc = exc
    @property
    def attr(self):
        raise self.exc
for exc in (ValueError('v'), AttributeError('a'), KeyboardInterrupt(), SystemExit(3), GeneratorExit()):
    check("hasattr " + type(exc).__name__, lambda: hasattr(Raising(exc), 'attr'))
    check("getattr " + type(exc).__name__, lambda: getattr(Raising(exc), 'attr', 'default'))

# dir() lists the current locals (a class body has its own); dir(obj) the names it answers.
class Body:
    a = 1
    b = 2
    names = sorted(dir())
print(Body.names)
names = dir(p)
print('x' in names, 'norm' in names, 'scale' in names, 'missing' in names)
print('append' in dir([]), 'keys' in dir({}), 'upper' in dir(''))

class WithDir:
    def __dir__(self):
        return ['chosen']
print(dir(WithDir()))

# (CPython's dir does not look attributes up, so it never sees the interrupt.)
class Interrupting:
    def __getattr__(self, name):
        raise KeyboardInterrupt
check("dir interrupted", lambda: dir(Interrupting()))
