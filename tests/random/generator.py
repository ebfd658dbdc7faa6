# random: one seeded sequence is the same on every run and board (the values below are the
# generator's own, not python3's), and each function keeps to its range and its errors.
import random


def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)


random.seed(1)
first = [random.getrandbits(32) for _ in range(3)]
print("seeded draws", first)
random.seed(1)
print("repeatable", [random.getrandbits(32) for _ in range(3)] == first)
random.seed(2**32 + 1)  # the low 32 bits count
print("seed truncated", random.getrandbits(32) == first[0])
print("random()", random.random(), random.uniform(10, 20))


def spread(f, n=300):
    return sorted(set(f() for _ in range(n)))


print("randrange step", spread(lambda: random.randrange(0, 10, 3)))
print("randrange negative step", spread(lambda: random.randrange(10, 0, -3)))
print("randrange stop", spread(lambda: random.randrange(4)))
print("randint", spread(lambda: random.randint(-2, 2)))
print("choice", spread(lambda: random.choice("abc")), spread(lambda: random.choice((7,))))
print("getrandbits", random.getrandbits(0), spread(lambda: random.getrandbits(1)), random.getrandbits(32) < 2**32)

# Spans and counts are computed in 64 bits: bounds anywhere in the 32-bit range work.
wide = [
    lambda: -2**30 <= random.randrange(-2**30, 2**30, 1) < 2**30,
    lambda: 0 <= random.randint(0, 2**31 - 1) <= 2**31 - 1,
    lambda: -2**31 <= random.randint(-2**31, 2**31 - 1) < 2**31,
    lambda: random.randrange(-2**31, 2**31 - 1, 2**31 - 1) in (-2**31, -1, 2**31 - 2),
    lambda: 2**30 <= random.randrange(2**30, 2**31 - 1) < 2**31 - 1,
]
print("wide ranges", all(all(f() for _ in range(50)) for f in wide))
floats = [random.random() for _ in range(500)]
print("floats in [0, 1)", all(0.0 <= x < 1.0 for x in floats), len(set(floats)) > 490)
print("uniform in range", all(3.0 <= random.uniform(3, 5) <= 5.0 for _ in range(100)))

ERRORS = [
    ("empty range", lambda: random.randrange(5, 5)),
    ("backwards range", lambda: random.randrange(5, 1)),
    ("zero stop", lambda: random.randrange(0)),
    ("zero step", lambda: random.randrange(0, 10, 0)),
    ("step away from stop", lambda: random.randrange(0, 10, -1)),
    ("randint backwards", lambda: random.randint(3, 2)),
    ("getrandbits 33", lambda: random.getrandbits(33)),
    ("getrandbits negative", lambda: random.getrandbits(-1)),
    ("choice of empty", lambda: random.choice([])),
    ("choice without length", lambda: random.choice(5)),
    ("float bound", lambda: random.randrange(1.5)),
    ("bound beyond 32 bits", lambda: random.randrange(2**31)),
]
for name, f in ERRORS:
    print(name, attempt(f))
