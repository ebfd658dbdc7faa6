# enumerate, zip, map, filter and reversed: lazy iterators over any iterable.

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)

cases = [
    ("enumerate start", lambda: list(enumerate('ab', 1))),
    ("enumerate keywords", lambda: list(enumerate(iterable=[5], start=2))),
    ("enumerate negative", lambda: list(enumerate('xyz', -1))),
    ("enumerate empty", lambda: list(enumerate([]))),
    # Counting goes on past the small integers and past 32 bits.
    ("enumerate small edge", lambda: list(enumerate('ab', 2**30 - 1))),
    ("enumerate word edge", lambda: list(enumerate('abc', 2**31 - 2))),
    ("filter None", lambda: list(filter(None, [0, 1, '', 'x', [], [0]]))),
    ("filter function", lambda: list(filter(lambda x: x % 2, range(7)))),
    ("map two", lambda: list(map(lambda a, b: a + b, [1, 2, 3], [10, 20]))),
    ("map one", lambda: list(map(str, (1, 2)))),
    ("map three", lambda: list(map(lambda a, b, c: a * b - c, [1, 2], [3, 4], [5, 6, 7]))),
    ("map four", lambda: list(map(lambda *v: sum(v), [1, 2], [3, 4], [5, 6], [7, 8, 9]))),
    ("map six", lambda: list(map(lambda *v: v, 'ab', 'cd', 'ef', 'gh', 'ij', 'klm'))),
    ("zip none", lambda: list(zip())),
    ("zip three", lambda: list(zip([1, 2], 'ab', [True]))),
    ("zip dict", lambda: sorted(zip({'a': 1, 'b': 2}, 'xy'))),
    ("reversed list", lambda: list(reversed([1, 2, 3]))),
    ("reversed range", lambda: list(reversed(range(3)))),
    ("reversed str", lambda: ''.join(reversed('abc'))),
    ("reversed tuple", lambda: list(reversed(()))),
    # A dict has a length, so it is accepted; its first step looks up the key 0 (unlike
    # CPython, which refuses a dict).
    ("reversed dict", lambda: list(reversed({1: 2}))),
]
for name, f in cases:
    check(name, f)

# The sources are taken as iterators when the call is made (the messages are this
# system's own).
check("enumerate not iterable", lambda: enumerate(5))
check("zip not iterable", lambda: zip([1], 2))
check("map not iterable", lambda: map(abs, None))
check("filter not iterable", lambda: filter(None, 3.5))
check("reversed no length", lambda: reversed(5))

# Iterators are their own iterators and end for good.
it = enumerate('ab')
print(iter(it) is it, next(it), next(it))
check("exhausted", lambda: next(it))

# map drops the item taken from an earlier iterator in the last round.
a = iter([1, 2, 3])
print(list(map(lambda x, y: (x, y), a, [9])), list(a))

# reversed re-reads the sequence at every step.
seq = [1, 2, 3, 4]
r = reversed(seq)
print(next(r))
seq[2] = 'changed'
print(next(r))

# A class with __reversed__ decides what reversed gives.
class Backwards:
    def __reversed__(self):
        return iter('zyx')
print(list(reversed(Backwards())))

# Functions that raise stop the walk with their exception.
def boom(x):
    raise ValueError(x)
check("map raises", lambda: list(map(boom, [7])))
check("filter raises", lambda: list(filter(boom, [8])))

# Generators as sources.
def gen(n):
    for i in range(n):
        yield i * i
print(list(zip(gen(3), enumerate(gen(4)))))
print([(i, c) for i, c in enumerate(map(chr, range(97, 100)))])
