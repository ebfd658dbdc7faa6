# The plain built-in functions: numbers, characters, containers and iteration.

def check(name, f):
    try:
        print(name, repr(f()))
    except Exception as e:
        print(name, type(e).__name__, e)

cases = [
    ("abs", lambda: (abs(-3), abs(2.5), abs(-2**40), abs(True))),
    ("all any", lambda: (all([]), all([1, 0]), any([]), any([0, '', 'x']), all(iter([1, 2])))),
    ("bin hex oct", lambda: (bin(5), bin(-5), bin(0), hex(255), hex(-1), oct(8), hex(2**40))),
    ("callable", lambda: (callable(len), callable(1), callable(int), callable(lambda: 0))),
    ("chr", lambda: (chr(65), chr(0x20ac), chr(0x10FFFF) == '\U0010ffff', len(chr(0x1F600)))),
    ("ord", lambda: (ord('a'), ord('€'), ord(b'\xff'), ord(bytearray(b'z')))),
    ("divmod", lambda: (divmod(7, 2), divmod(-7, 2), divmod(7.5, 2))),
    ("hash", lambda: (hash(1) == hash(1.0), hash('a') == hash('a'), hash(True))),
    ("len", lambda: (len([1, 2]), len('é'), len(b'ab'), len({1: 2}), len(range(5)))),
    ("pow", lambda: (pow(2, 10), pow(2, -1), pow(2.0, 3))),
    ("repr", lambda: (repr('a'), repr(b'\x00'), repr([1, 'x']), repr(None))),
    ("sum", lambda: (sum([]), sum([1, 2, 3]), sum([1.5, 2]), sum([[1], [2]], []), sum(range(4), 10))),
    ("min max", lambda: (min([3, 1, 2]), max('abc'), min(4, 2, 3), max(1, 2, key=lambda x: -x))),
    ("min max default", lambda: (max([], default=0), min([], default=None), max([5], default=0))),
    ("min max first wins", lambda: (max([(1, 'a'), (1, 'b')], key=lambda t: t[0]), min(1, 1.0))),
    ("sorted", lambda: (sorted([3, 1, 2]), sorted('bca', reverse=True), sorted([-2, 1], key=abs), sorted(()))),
    ("iter next", lambda: (next(iter([7])), list(iter((1, 2))))),
    ("isinstance", lambda: (isinstance(1, int), isinstance('a', (int, str)), isinstance(1, object))),
    ("issubclass", lambda: (issubclass(int, (str, object)), issubclass(str, int))),
    ("id", lambda: (id(len) == id(len), id(1) == id(2))),
]
for name, f in cases:
    check(name, f)

# Failures (the messages are this system's own).
errors = [
    ("chr range", lambda: chr(0x110000)),
    ("chr negative", lambda: chr(-1)),
    ("ord long", lambda: ord('ab')),
    ("ord empty", lambda: ord('')),
    ("ord bytes long", lambda: ord(b'ab')),
    ("ord number", lambda: ord(1)),
    ("max empty", lambda: max([])),
    ("min empty", lambda: min(())),
    # (CPython computes the three-argument form.)
    ("pow three", lambda: pow(2, 3, 5)),
    ("sorted positional key", lambda: sorted([1], abs)),
    ("len int", lambda: len(5)),
    ("next end", lambda: next(iter([]))),
    ("iter int", lambda: iter(3)),
    ("hash list", lambda: hash([])),
    ("issubclass not class", lambda: issubclass(1, int)),
    ("isinstance bad classinfo", lambda: isinstance(1, 2)),
    # sum adds whatever it is given (CPython refuses strings).
    ("sum str", lambda: sum(['a'], 'b')),
]
for name, f in errors:
    check(name, f)

# StopIteration from next carries the generator's return value.
def gen():
    yield 1
    return 'done'
g = gen()
next(g)
try:
    next(g)
except StopIteration as e:
    print('stop value', e.value)
