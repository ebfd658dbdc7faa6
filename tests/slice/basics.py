# slice objects: construction, printing, the attributes (kept as given), indices() with
# its normalisation rules, and slices with unusual bounds and steps on the built-in
# sequences. Error messages are this system's own.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

print(slice(1), slice(1, 2), slice(1, 2, 3), slice(None, None, None), slice("a", [1], 1.5))
s = slice(1, "x", None)
print(s.start, s.stop, s.step, slice(5).start, slice(5).stop)
check(lambda: slice())
check(lambda: slice(1, 2, 3, 4))
check(lambda: hash(slice(1)))
# Slices have no value comparison: == is identity (this system's rule).
print(bool(slice(0)), slice(1) == slice(1), type(slice(1)).__name__)


def set_start():
    s.start = 5


check(set_start)

indices = [
    ("all forward", slice(None), 5),
    ("all backward", slice(None, None, -1), 5),
    ("clamped", slice(-100, 100), 5),
    ("negative bounds", slice(-2, -1), 5),
    ("backward clamped", slice(100, -100, -1), 5),
    ("backward negative", slice(-1, -3, -1), 5),
    ("step 3", slice(1, None, 3), 10),
    ("empty sequence", slice(None), 0),
    ("empty backward", slice(None, None, -2), 0),
    ("bools", slice(True, False, True), 3),
    ("huge step", slice(0, None, 2**31 - 1), 4),
    ("most negative step", slice(None, None, -2**31 + 1), 4),
]
for name, sl, n in indices:
    print(name, sl.indices(n))
check(lambda: slice(None, None, 0).indices(3))
check(lambda: slice("a").indices(3))
check(lambda: slice(None).indices(-1))
check(lambda: slice(None).indices("5"))

# Slices reach every built-in sequence the same way.
seqs = [[0, 1, 2, 3, 4], range(5), "abcde", b"abcde"]
for seq in seqs:
    print(seq[1:3], seq[-2:], seq[:100], seq[3:1])
for seq in ([0, 1, 2, 3, 4], range(5)):
    print(seq[::2], seq[::-1], seq[4:0:-2], seq[1::2**31 - 1], seq[::-2**31 + 1])
print([1, 2, 3][slice(1, None)], (1, 2, 3)[slice(None, -1)])
# A bound beyond 32 bits is refused (CPython clamps it).
check(lambda: [1, 2, 3][:2**40])
check(lambda: [1, 2, 3][::-0])
