# Compiled to kmod.kpy for the tests; this source is not beside the scripts.
BIG = 123456789012345678901234567890
NEG = -(2 ** 70)
F = 1.5e-3
C = 2.5j
Z = 1 - 2j
B = b'\x00\xffkpy'
E = b''
S = 'a text long enough to be a constant object'
T = (1, (2.5, b'', ('x', None)), -(2 ** 40), ...)


def add(a, b=10, *args, c=3, **kw):
    return a + b + c + len(args) + len(kw)


def counter(start):
    n = start

    def step():
        nonlocal n
        n += 1
        return n
    return step


def squares(k):
    for i in range(k):
        yield i * i


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __repr__(self):
        return 'Point(%d, %d)' % (self.x, self.y)

    def moved(self, dx):
        return Point(self.x + dx, self.y)


def fail(why):
    detail = 'from kpy: ' + why
    raise ValueError(detail)


def relay(why):
    fail(why)
