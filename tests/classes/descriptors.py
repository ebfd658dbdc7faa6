# Attribute access that the class takes over: property (getter, setter, deleter),
# staticmethod and classmethod, descriptor objects with __get__, __set__ and __delete__,
# __set_name__, __getattr__ for missing names, and __setattr__ / __delattr__.


class Temp:
    def __init__(self):
        self._c = 0

    @property
    def celsius(self):
        return self._c

    @celsius.setter
    def celsius(self, v):
        self._c = v

    @celsius.deleter
    def celsius(self):
        self._c = None

    def _get_f(self):
        return self._c * 9 // 5 + 32

    fahrenheit = property(_get_f)


t = Temp()
t.celsius = 100
print(t.celsius, t.fahrenheit)
del t.celsius
print(t.celsius)
try:
    t.fahrenheit = 1
except AttributeError:
    print('AttributeError: no setter')
try:
    del t.fahrenheit
except AttributeError:
    print('AttributeError: no deleter')

# getter() makes a new property; the old one is unchanged.
class Twice:
    v = 21
    p = property(lambda self: self.v)
    q = p.getter(lambda self: self.v * 2)


print(Twice().p, Twice().q, type(Twice.p).__name__)

# A property is inherited, and a subclass may replace it with a plain value.
class Hot(Temp):
    pass


class Frozen(Temp):
    celsius = -273


h = Hot()
h.celsius = 5
print(h.celsius, h.fahrenheit, Frozen().celsius)

# Static and class methods, called on the class and on an instance.
class Tools:
    factor = 3

    @staticmethod
    def add(a, b):
        return a + b

    @classmethod
    def scaled(cls, v):
        return v * cls.factor

    @classmethod
    def kind(cls):
        return cls.__name__


class MoreTools(Tools):
    factor = 10


print(Tools.add(1, 2), Tools().add(3, 4), Tools.scaled(2), Tools().scaled(2))
print(MoreTools.scaled(2), MoreTools().scaled(2), MoreTools.kind(), MoreTools().kind())


# A descriptor object: __get__ answers loads, __set__ stores, __delete__ deletes, and
# __set_name__ tells it its name when the class is made.
class Field:
    def __set_name__(self, owner, name):
        self.name = '_' + name
        self.owner = owner.__name__

    def __get__(self, obj, objtype):
        return getattr(obj, self.name, 'unset') if obj is not None else self

    def __set__(self, obj, value):
        setattr(obj, self.name, value * 2)

    def __delete__(self, obj):
        setattr(obj, self.name, 'deleted')


class Model:
    size = Field()
    weight = Field()


m = Model()
print(m.size, Model.__dict__['size'].name, Model.__dict__['weight'].owner)
m.size = 4
m.weight = 10
print(m.size, m.weight, m._size)
del m.size
print(m.size)


# __getattr__ answers only for names found nowhere else.
class Dynamic:
    real = 'real'

    def __getattr__(self, name):
        return 'dyn:' + name


d = Dynamic()
d.own = 'own'
print(d.real, d.own, d.anything, getattr(d, 'other'), hasattr(d, 'x'))


# __setattr__ and __delattr__ see every store and delete; object's do the real work.
class Logged:
    def __setattr__(self, name, value):
        print('set', name, value)
        object.__setattr__(self, name, value * 10)

    def __delattr__(self, name):
        print('del', name)
        object.__delattr__(self, name)


g = Logged()
g.a = 1
print(g.a)
del g.a
print(hasattr(g, 'a'))


# A subclass's __setattr__ calling super().__setattr__ reaches object's.
class Upper(Logged):
    def __setattr__(self, name, value):
        super().__setattr__(name.upper(), value)


u = Upper()
u.b = 2
print(u.B)

# A property stored into a class after it is made takes effect.
class Late:
    pass


Late.p = property(lambda self: 'late property')
print(Late().p)
