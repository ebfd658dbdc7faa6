# Every special-method name that an operator reaches, each through the operator itself:
# the unary ones, the binary ones, their reflected forms, the in-place forms with and
# without a method of their own, comparisons, containment, and NotImplemented.


class Probe:
    """Answers every operator with the name of the method that answered."""

    def __init__(self, tag='p'):
        self.tag = tag


UNARY = ['__pos__', '__neg__', '__invert__', '__abs__']
BINARY = ['__or__', '__xor__', '__and__', '__lshift__', '__rshift__', '__add__', '__sub__', '__mul__',
          '__matmul__', '__floordiv__', '__truediv__', '__mod__', '__pow__', '__divmod__']
REFLECTED = ['__ror__', '__rxor__', '__rand__', '__rlshift__', '__rrshift__', '__radd__', '__rsub__', '__rmul__',
             '__rmatmul__', '__rfloordiv__', '__rtruediv__', '__rmod__', '__rpow__']
COMPARE = ['__lt__', '__gt__', '__le__', '__ge__', '__eq__', '__ne__']


def answer(name):
    def method(self, *args):
        return name
    return method


for names in (UNARY, BINARY, REFLECTED, COMPARE):
    for name in names:
        setattr(Probe, name, answer(name))

p = Probe()
unary_cases = [
    ('+p', lambda: +p),
    ('-p', lambda: -p),
    ('~p', lambda: ~p),
    ('abs(p)', lambda: abs(p)),
]
binary_cases = [
    ('p | 1', lambda: p | 1), ('p ^ 1', lambda: p ^ 1), ('p & 1', lambda: p & 1),
    ('p << 1', lambda: p << 1), ('p >> 1', lambda: p >> 1), ('p + 1', lambda: p + 1),
    ('p - 1', lambda: p - 1), ('p * 1', lambda: p * 1), ('p @ 1', lambda: p @ 1),
    ('p // 1', lambda: p // 1), ('p / 1', lambda: p / 1), ('p % 1', lambda: p % 1),
    ('p ** 1', lambda: p ** 1), ('divmod(p, 1)', lambda: divmod(p, 1)),
]
reflected_cases = [
    ('1 | p', lambda: 1 | p), ('1 ^ p', lambda: 1 ^ p), ('1 & p', lambda: 1 & p),
    ('1 << p', lambda: 1 << p), ('1 >> p', lambda: 1 >> p), ('1 + p', lambda: 1 + p),
    ('1 - p', lambda: 1 - p), ('1 * p', lambda: 1 * p), ('1 @ p', lambda: 1 @ p),
    ('1 // p', lambda: 1 // p), ('1 / p', lambda: 1 / p), ('1 % p', lambda: 1 % p),
    ('1 ** p', lambda: 1 ** p),
]
compare_cases = [
    ('p < 1', lambda: p < 1), ('p > 1', lambda: p > 1), ('p <= 1', lambda: p <= 1),
    ('p >= 1', lambda: p >= 1), ('p == 1', lambda: p == 1), ('p != 1', lambda: p != 1),
]
for title, cases in [('unary', unary_cases), ('binary', binary_cases), ('reflected', reflected_cases),
                     ('compare', compare_cases)]:
    print(title)
    for text, f in cases:
        print('  %-14s %s' % (text, f()))

# In-place forms: += and -= have their own methods; the others fall back to the plain one.
class Acc:
    def __init__(self, v):
        self.v = v

    def __iadd__(self, o):
        self.v += o
        return self

    def __isub__(self, o):
        self.v -= o
        return self

    def __mul__(self, o):
        return Acc(self.v * o)


a = Acc(1)
same = a
a += 5
a -= 2
print(a.v, a is same)
a *= 3
print(a.v, a is same)

# NotImplemented from the left operand lets the right operand's reflected method answer.
class Left:
    def __add__(self, o):
        return NotImplemented


class Right:
    def __radd__(self, o):
        return 'Right.__radd__'


print(Left() + Right())

# Containment: __contains__ answers are turned into booleans; without it, iteration decides.
class Bag:
    def __contains__(self, x):
        return x * 2


class Seq:
    def __iter__(self):
        return iter([1, 2, 3])


print(3 in Bag(), 0 in Bag(), 0 not in Bag(), 2 in Seq(), 5 in Seq(), 5 not in Seq())

# Unary conversions and truth.
class Num:
    def __init__(self, v):
        self.v = v

    def __int__(self):
        return self.v

    def __float__(self):
        return float(self.v)

    def __bool__(self):
        return self.v != 0

    def __hash__(self):
        return self.v * 1000


print(int(Num(7)), float(Num(2)), bool(Num(0)), bool(Num(3)), not Num(0), hash(Num(4)))
print('yes' if Num(1) else 'no', 'yes' if Num(0) else 'no')

# __len__ gives len() and the truth value when there is no __bool__.
class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


print(len(Sized(4)), bool(Sized(0)), bool(Sized(2)))

# __eq__ may answer anything; == passes the answer through, != is its negation.
class Odd:
    def __eq__(self, o):
        return 'eq-answer'


print(Odd() == 1, Odd() != 1)

# __ne__ answers for itself when the class has one.
class NotEq:
    def __eq__(self, o):
        return True

    def __ne__(self, o):
        return 'ne-answer'


print(NotEq() == 1, NotEq() != 1)
