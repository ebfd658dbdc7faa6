# Name resolution: module and class bodies look names up, functions use fast slots and
# globals, closures share cells, global and nonlocal rebind outer names.

x = 'module'

def reads_global():
    return x

def shadows_global():
    x = 'local'
    return x

def writes_global():
    global x
    x = 'rebound'

print(reads_global(), shadows_global())
writes_global()
print(x)

# A closure sees later changes to the variable it shares.
def make_counter():
    n = 0
    def inc():
        nonlocal n
        n += 1
        return n
    def get():
        return n
    return inc, get

inc, get = make_counter()
inc()
inc()
print(get(), inc())

# Each call gets its own cell.
a_inc, a_get = make_counter()
b_inc, b_get = make_counter()
a_inc()
print(a_get(), b_get())

# A cell passes through a function that never uses the name itself.
def outer():
    v = 'outer v'
    def middle():
        def inner():
            return v
        return inner
    return middle()()

print(outer())

# A parameter can be captured.
def adder(k):
    return lambda y: y + k

print(adder(3)(4), adder(10)(-1))

# Late binding: the closures all see the final value of the loop variable.
def late():
    fs = []
    for i in range(3):
        fs.append(lambda: i)
    return [f() for f in fs]

def early():
    fs = []
    for i in range(3):
        fs.append(lambda i=i: i)
    return [f() for f in fs]

print(late(), early())

# Class bodies: names bound in the body are not visible to methods.
y = 'global y'

class C:
    y = 'class y'
    z = y + '!'
    def method(self):
        return y
    def via_class(self):
        return C.y

print(C.z, C().method(), C().via_class())

# A class inside a function sees the function's variables.
def make_class(tag):
    class K:
        name = tag
        def who(self):
            return tag
    return K

K = make_class('made')
print(K.name, K().who())

# Comprehension variables do not leak; the outermost iterable is evaluated outside.
i = 'unchanged'
squares = [i * i for i in range(5)]
print(squares, i)

def comp_closure(n):
    return [j * n for j in range(4)]

print(comp_closure(2))

# Nested comprehension refers to the outer loop variable.
print([(a, b) for a in range(3) for b in range(a)])
print([[c * r for c in range(3)] for r in range(3)])

# := in a comprehension binds in the enclosing scope.
def last_positive(values):
    [last := v for v in values if v > 0]
    return last

print(last_positive([3, -1, 7, -2]))
total = 0
sums = [total := total + v for v in [1, 2, 3]]
print(sums, total)

# Deleting names.
def deleter():
    d = 1
    del d
    try:
        return d
    except NameError:
        return 'unbound'

print(deleter())
gone = 1
del gone
try:
    gone
except NameError:
    print('gone is gone')

# global declared in a nested function reaches the module.
def set_counter():
    def inner():
        global counter
        counter = 42
    inner()

set_counter()
print(counter)

# A local assigned after use is still local.
def use_before_assign():
    try:
        print(x)
    except NameError:
        print('local x not bound yet')
    x = 1
    return x

print(use_before_assign())

# A class attribute does not hide the variable of the function around the class from the
# units inside the class body: a method, a nested class's method and a comprehension of the
# body all reach the function's variable, while the body itself reads its attribute.
def class_in_function():
    v = 'function v'
    class Inner:
        v = 'class v'
        seen_by_body = v
        from_comprehension = [v for _ in range(1)]
        def method(self):
            return v
        def rebind(self):
            nonlocal v
            v = 'rebound v'
        class Nested:
            def method(self):
                return v
    before = (Inner.v, Inner.seen_by_body, Inner.from_comprehension, Inner().method(), Inner.Nested().method())
    Inner().rebind()
    return before, v, Inner.v

print(class_in_function())

# := in a comprehension inside a comprehension binds in the unit around both, which an
# outer comprehension may also read.
nested = [[(inner_last := a * b) for b in range(3)] for a in range(3)]
print(nested, inner_last)

def nested_in_function():
    rows = [[(last := a + b) for b in range(2)] + [last] for a in range(2)]
    return rows, last

print(nested_in_function())
