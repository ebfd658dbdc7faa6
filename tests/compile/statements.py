# Every statement form: assignments of each shape, del, the loops with break, continue and
# else, if/elif/else, try/except/else/finally, with, assert, raise, return through blocks.

# Assignments.
a = b = c = 5
print(a, b, c)
a, b = 1, 2
a, b = b, a
print(a, b)
(p, q), r = (3, 4), 5
print(p, q, r)
[s, t] = 'st'
print(s, t)
first, *middle, last = [1, 2, 3, 4, 5]
print(first, middle, last)
*init, tail = (1, 2, 3)
print(init, tail)
head, *rest = 'x'
print(head, rest)
n = 10
n += 5
n -= 3
n *= 2
n //= 5
n **= 3
n %= 7
n <<= 3
n >>= 1
n |= 1
n &= 13
n ^= 6
print(n)

class Box:
    pass

box = Box()
box.value = 1
box.value += 41
items = [10, 20, 30]
items[1] += 2
items[-1] *= 3
print(box.value, items)

# An attribute or item target evaluates its object once.
calls = []
def get_items():
    calls.append('get')
    return items

get_items()[0] += 1
print(items, calls)

counter: int = 0
annotated: str
print(counter)

# del of names, items, attributes and sequences.
d = {'a': 1, 'b': 2, 'c': 3}
del d['a']
del box.value
print('a' in d, d['b'], d['c'], len(d), hasattr(box, 'value'))
x1 = x2 = 0
del (x1, x2)
lst = [1, 2, 3, 4]
del lst[1], lst[0]
print(lst)

# if / elif / else.
def classify(v):
    if v < 0:
        return 'negative'
    elif v == 0:
        return 'zero'
    elif v < 10:
        return 'small'
    else:
        return 'large'

print([classify(v) for v in (-5, 0, 3, 99)])
if False:
    print('never')
elif True:
    print('elif true')
if 0:
    pass
else:
    print('else of constant false')

# while with break, continue and else.
i = 0
found = []
while i < 10:
    i += 1
    if i % 2:
        continue
    if i > 6:
        break
    found.append(i)
else:
    print('not reached')
print(found, i)
j = 0
while j < 3:
    j += 1
else:
    print('while else', j)
while False:
    print('never')
else:
    print('while False else')

# for loops: general iterables, range forms, nesting, break and else.
for ch in 'ab':
    print(ch, end=' ')
print()
for k in range(3):
    print(k, end=' ')
print()
for k in range(2, 11, 3):
    print(k, end=' ')
print()
for k in range(5, 0, -2):
    print(k, end=' ')
print()
for k in range(3, 3):
    print('empty')
else:
    print('empty range else', k)
start, stop = 1, 4
for k in range(start, stop):
    stop = 100  # the end was evaluated once
print(k)
for outer_v in range(3):
    for inner_v in range(3):
        if inner_v == outer_v:
            break
    else:
        print('never')
for k in range(4):
    if k == 2:
        break
else:
    print('never')
print('broke at', k)
for k in []:
    pass
else:
    print('for else on empty')
for x, y in [(1, 2), (3, 4)]:
    print(x + y, end=' ')
print()
for k in range(6):
    if k % 3 == 0:
        continue
    print(k, end=' ')
print()

# try / except / else / finally.
def attempt(v):
    log = []
    try:
        log.append('try')
        if v == 1:
            raise ValueError('one')
        if v == 2:
            raise KeyError('two')
        if v == 3:
            raise TypeError('three')
    except ValueError as e:
        log.append('value ' + str(e))
    except (KeyError, IndexError):
        log.append('lookup')
    else:
        log.append('else')
    finally:
        log.append('finally')
    return log

for v in range(3):
    print(attempt(v))
try:
    attempt(3)
except TypeError as e:
    print('escaped', e)

def bare_except():
    try:
        [][1]
    except:
        return 'caught'

print(bare_except())

# The name of `except ... as` is unbound afterwards.
try:
    raise ValueError
except ValueError as err:
    pass
try:
    err
except NameError:
    print('err unbound')

# return and break pass through finally.
def return_in_try():
    try:
        return 'try'
    finally:
        print('finally runs')

print(return_in_try())

def finally_overrides():
    try:
        return 1
    finally:
        return 2

print(finally_overrides())

def break_in_finally_loop():
    out = []
    for k in range(5):
        try:
            if k == 2:
                break
            out.append(k)
        finally:
            out.append('f' + str(k))
    return out

print(break_in_finally_loop())

def continue_through_finally():
    out = []
    for k in range(3):
        try:
            continue
        finally:
            out.append(k)
    return out

print(continue_through_finally())

def nested_finally():
    out = []
    while True:
        try:
            try:
                break
            finally:
                out.append('inner')
        finally:
            out.append('outer')
    return out

print(nested_finally())

# re-raise, raise from, and the context of an exception raised in a handler.
def reraise():
    try:
        raise ValueError('original')
    except ValueError:
        raise

try:
    reraise()
except ValueError as e:
    print('reraised', e)
try:
    try:
        raise KeyError('k')
    except KeyError as e:
        raise ValueError('v') from e
except ValueError as e:
    print(type(e.__cause__).__name__)

# with: enter, exit, exceptions and suppression.
class Manager:
    def __init__(self, name, suppress=False):
        self.name = name
        self.suppress = suppress
    def __enter__(self):
        print('enter', self.name)
        return self.name.upper()
    def __exit__(self, exc_type, exc, tb):
        print('exit', self.name, exc_type is not None)
        return self.suppress

with Manager('a') as got:
    print('body', got)
with Manager('b'), Manager('c') as inner:
    print('body', inner)
with Manager('s', True):
    raise ValueError('suppressed')
print('after suppression')
try:
    with Manager('n'):
        raise ValueError('passes')
except ValueError as e:
    print('caught', e)

def return_from_with():
    with Manager('r'):
        return 'returned'

print(return_from_with())
for k in range(3):
    with Manager('loop' + str(k)):
        if k == 1:
            break

# assert.
try:
    assert 1 == 2, 'no'
except AssertionError as e:
    print('assert', e)
assert True
try:
    assert []
except AssertionError:
    print('empty assert')

# pass and global at module level.
def nothing():
    pass

print(nothing())
