# `for a, b in ...` over enumerate, zip and a dict's items takes the values straight from
# the iterator, without the tuple; every other shape of loop unpacks a tuple as usual.
# Both ways must give the same values, the same errors and lose the same items.

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)


def pairs_of(it):
    out = []
    for a, b in it:
        out.append((a, b))
    return out


def triples_of(it):
    out = []
    for a, b, c in it:
        out.append((a, b, c))
    return out


d = {'one': 1, 'two': 2, 'three': 3}
cases = [
    ("enumerate", lambda: pairs_of(enumerate('abc'))),
    ("enumerate start", lambda: pairs_of(enumerate([7, 8], 10))),
    ("enumerate past small int", lambda: pairs_of(enumerate('xyz', 2**30 - 2))),
    ("enumerate empty", lambda: pairs_of(enumerate([]))),
    ("zip", lambda: pairs_of(zip([1, 2, 3], 'ab'))),
    ("zip three", lambda: triples_of(zip('abc', range(5), (True, False, None)))),
    ("zip empty", lambda: pairs_of(zip([], 'ab'))),
    ("items", lambda: sorted(pairs_of(d.items()))),
    ("items empty", lambda: pairs_of({}.items())),
    # Shapes that take the ordinary path: keys and values that are tuples, a list of
    # tuples, a generator, and tuples of another length than the loop's targets.
    ("keys that are tuples", lambda: sorted(pairs_of({(1, 2): 'x', (3, 4): 'y'}))),
    ("values that are tuples", lambda: pairs_of({'k': (5, 6)}.values())),
    ("list of tuples", lambda: pairs_of([(1, 2), (3, 4)])),
    ("generator of tuples", lambda: pairs_of((i, i * i) for i in range(3))),
    # The messages are this system's own.
    ("enumerate into three", lambda: triples_of(enumerate('ab'))),
    ("zip of three into two", lambda: pairs_of(zip('ab', 'cd', 'ef'))),
    ("zip of one into two", lambda: pairs_of(zip('ab'))),
    ("items into three", lambda: triples_of(d.items())),
]
for name, f in cases:
    check(name, f)

# A zip that ends in the middle of a round loses what it took from the earlier iterators,
# with the tuple as without it.
src = iter([1, 2, 3, 4])
for a, b in zip(src, 'x'):
    print("zip step", a, b)
print("left in the source", list(src))

# The counter goes on from where the loop stopped, and break, continue and else behave.
it = enumerate('abcdef')
for i, c in it:
    if i == 1:
        continue
    if c == 'd':
        break
    print("before break", i, c)
else:
    print("not reached")
print("after break", next(it))
for i, c in enumerate(''):
    pass
else:
    print("else of an empty loop")

# Values can be changed while the items are walked, and nested unpacking still works.
scores = {'a': 1, 'b': 2}
for k, v in scores.items():
    scores[k] = v * 10
print(sorted(scores.items()))
for i, (x, y) in enumerate(zip('pq', 'rs')):
    print("nested", i, x, y)
print([k + str(v) for k, v in sorted(scores.items())])
print({k: i for i, k in enumerate('xyz')})


# An exception from a source ends the loop and reaches the caller.
def failing():
    yield 1
    raise KeyError('source failed')


check("failing source", lambda: pairs_of(enumerate(failing())))
check("failing zip source", lambda: pairs_of(zip('ab', failing())))


# An iterator written in Python that yields tuples takes the ordinary path.
class Pairs:
    def __init__(self):
        self.n = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.n += 1
        if self.n > 2:
            raise StopIteration
        return (self.n, -self.n)


print(pairs_of(Pairs()))
