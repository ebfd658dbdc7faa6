# Lookup along the bases: overriding, single and multiple inheritance, and the search
# order. The order is depth first, left to right, with no linearisation: here it differs
# from CPython on purpose (see the diamond below, where CPython finds C.f first).


class A:
    kind = 'A'

    def f(self):
        return 'A'

    def who(self):
        return 'A.who ' + self.f()


class B(A):
    pass


class C(A):
    kind = 'C'

    def f(self):
        return 'C'


class D(B, C):
    pass


# D, B, A are searched before C: A's f and A's kind win.
print(D().f(), D.kind, D().who())

# The last base is searched last; an earlier base that has the name wins.
class E(C, B):
    pass


print(E().f(), E.kind)

# Methods calling overridden methods see the instance's class.
class Base:
    def describe(self):
        return self.name() + '!'

    def name(self):
        return 'base'


class Derived(Base):
    def name(self):
        return 'derived'


print(Base().describe(), Derived().describe())

# Three levels, each adding to what the level below answers.
class L1:
    def v(self):
        return '1'


class L2(L1):
    def v(self):
        return L1.v(self) + '2'


class L3(L2):
    def v(self):
        return L2.v(self) + '3'


print(L3().v())

# Mixins: independent bases each contributing methods.
class Named:
    def name(self):
        return 'n:' + self.label


class Sized:
    def size(self):
        return len(self.label)


class Thing(Named, Sized):
    def __init__(self, label):
        self.label = label


t = Thing('box')
print(t.name(), t.size())

# isinstance and issubclass along several bases.
print(isinstance(t, Named), isinstance(t, Sized), isinstance(t, (int, Sized)), isinstance(t, int))
print(issubclass(D, A), issubclass(D, C), issubclass(C, B), issubclass(D, (int, str)))
print(issubclass(D, D), issubclass(A, object), isinstance(A(), object), isinstance(3, object))
print(isinstance(A, type), isinstance(A(), type))

# A class attribute changed on a base is seen by subclasses that do not override it (D
# reaches A before C).
A.kind = 'A2'
print(B.kind, D.kind, C.kind)

# __bases__ of each kind of class.
def names(bases):
    return ','.join(b.__name__ for b in bases)


print(names(D.__bases__), names(B.__bases__), names(A.__bases__), len(object.__bases__))

# A base's method stored after the subclass exists is found too.
def late(self):
    return 'late'


A.late = late
print(D().late())

# The walk does not search object: neither the class nor an instance finds an __init__
# (CPython finds object.__init__ through both).
print(hasattr(A(), '__init__'), hasattr(A, '__init__'))
