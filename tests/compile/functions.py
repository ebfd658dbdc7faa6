# Definitions: parameters of every kind and their defaults, decorators, recursion,
# generators (yield, yield from with a return value, send), classes with inheritance,
# super() and __class__, and the order in which a def evaluates its parts.

def params(a, b=2, *args, c, d=4, **kw):
    return a, b, args, c, d, sorted(kw.items())

print(params(1, c=3))
print(params(1, 5, 6, 7, c=3, d=0, e=9))

def kwonly(*, key='default'):
    return key

print(kwonly(), kwonly(key='given'))

def star_only(*args):
    return args

print(star_only(), star_only(1, 2))

# Defaults are evaluated once, when the def runs.
marker = []
def default_once(x=marker):
    x.append(1)
    return len(x)

print(default_once(), default_once(), len(marker))

order = []
def note(v):
    order.append(v)
    return v

def evaluated(a=note('a'), *, b=note('b')):
    return a + b

print(order, evaluated())

# Decorators: evaluated top to bottom, applied bottom to top.
def tag(name):
    order.append('make ' + name)
    def wrap(fn):
        order.append('apply ' + name)
        def inner(*args):
            return name + '(' + fn(*args) + ')'
        return inner
    return wrap

order = []
@tag('outer')
@tag('inner')
def greet(who):
    return 'hi ' + who

print(order)
print(greet('you'))

# Recursion and mutual recursion.
def fact(n):
    return 1 if n <= 1 else n * fact(n - 1)

def is_even(n):
    return True if n == 0 else is_odd(n - 1)

def is_odd(n):
    return False if n == 0 else is_even(n - 1)

print(fact(10), is_even(10), is_odd(7))

# Generators.
def countdown(n):
    while n > 0:
        yield n
        n -= 1
    return 'done'

print(list(countdown(3)))

def delegate():
    result = yield from countdown(2)
    yield result

print(list(delegate()))

def echo():
    received = []
    while True:
        value = yield len(received)
        if value is None:
            break
        received.append(value)
    yield received

g = echo()
print(next(g), g.send('a'), g.send('b'), g.send(None))

def gen_with_finally():
    try:
        yield 1
        yield 2
    finally:
        print('generator cleanup')

for v in gen_with_finally():
    print('got', v)

gen_expr = (k * 2 for k in countdown(3))
print(list(gen_expr))

# Classes: attributes, methods, inheritance, super() and __class__.
class Base:
    kind = 'base'
    def __init__(self, name):
        self.name = name
    def describe(self):
        return self.kind + ':' + self.name
    def cls_name(self):
        return __class__.__name__

class Derived(Base):
    kind = 'derived'
    def __init__(self, name, extra):
        super().__init__(name)
        self.extra = extra
    def describe(self):
        return super().describe() + '+' + self.extra

obj = Derived('x', 'y')
print(obj.describe(), Base('b').describe(), obj.cls_name())
print(isinstance(obj, Base), Derived.kind, obj.name)

class Empty():
    pass

print(type(Empty()).__name__)

def class_factory(base):
    class Made(base):
        def describe(self):
            return 'made ' + super().describe()
    return Made

print(class_factory(Base)('z').describe())

# A method closes over a variable of the function that defines the class.
def with_counter():
    count = [0]
    class Counter:
        def bump(self):
            count[0] += 1
            return count[0]
    c = Counter()
    c.bump()
    return c.bump()

print(with_counter())

# Functions are values: stored, passed, returned.
ops = {'add': lambda a, b: a + b, 'mul': lambda a, b: a * b}
print(ops['add'](2, 3), ops['mul'](2, 3))

def apply_twice(f, v):
    return f(f(v))

print(apply_twice(lambda v: v * 3, 2))
