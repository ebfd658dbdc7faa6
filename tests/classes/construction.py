# Making instances: __init__ with every kind of argument, __new__ (static by default),
# __new__ returning something else, object.__new__, and classes made by type().


class Point:
    def __init__(self, x, y=0, *rest, scale=1, **extra):
        self.x = x * scale
        self.y = y * scale
        self.rest = rest
        self.extra = extra


p = Point(1, 2, 3, 4, scale=10, tag='t')
print(p.x, p.y, p.rest, p.extra)
p = Point(5)
print(p.x, p.y, p.rest, p.extra)


# __new__ receives the class first and may hand out shared instances; __init__ still runs
# on each one of this class.
class Single:
    made = None
    inits = 0

    def __new__(cls, *args):
        if cls.made is None:
            cls.made = object.__new__(cls)
        return cls.made

    def __init__(self, v):
        Single.inits += 1
        self.v = v


s1 = Single(1)
s2 = Single(2)
print(s1 is s2, s1.v, Single.inits)


# What __new__ returns that is not of the class is the result, without __init__.
class Other:
    def __new__(cls, v):
        return [v, 'from __new__']

    def __init__(self, v):
        print('never printed')


print(Other(3))


# A subclass inherits both.
class Child(Single):
    pass


Child.made = None
c = Child(9)
print(type(c).__name__, c.v, Single.inits)


# super().__new__ in a class without bases reaches object.__new__.
class Tracked:
    count = 0

    def __new__(cls):
        Tracked.count += 1
        return super().__new__(cls)


Tracked()
Tracked()
print(Tracked.count, type(Tracked()).__name__)

# object.__new__ makes an instance without running __init__.
class Lazy:
    def __init__(self):
        self.ready = True


raw = object.__new__(Lazy)
print(type(raw).__name__, hasattr(raw, 'ready'), Lazy().ready)

# type(name, bases, dict) builds a class from its parts.
def area(self):
    return self.w * self.h


Rect = type('Rect', (), {'area': area, 'unit': 'cm'})
r = Rect()
r.w, r.h = 3, 4
print(Rect.__name__, r.area(), r.unit, Rect.__bases__[0].__name__)

Square = type('Square', (Rect,), {'__init__': lambda self, s: setattr(self, 'w', s) or setattr(self, 'h', s)})
print(Square(5).area(), isinstance(Square(1), Rect), type(type(Square(1))).__name__)

# type() of one argument is the type.
print(type(1).__name__, type('s').__name__, type(None).__name__, type(Rect).__name__, type(type).__name__)

# Instances of classes made in a loop are distinct classes.
made = [type('K%d' % i, (), {'n': i}) for i in (0, 1, 2)]
print([k.n for k in made], [k.__name__ for k in made], made[0] is made[1])
