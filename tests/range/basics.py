# range: construction and its errors, printing, length and truth, items, slices (which are
# ranges again), the attributes, iteration, membership, and the 32-bit limits. Error
# messages are this system's own.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

made = [range(5), range(2, 5), range(1, 9, 2), range(0), range(5, 2), range(10, 0, -3), range(-3, 3), range(3, -3, -1)]
for r in made:
    print(r, len(r), bool(r), list(r))
print(range(True, 3), range(1, 2, 1))
# Arguments must be integers, at most three, without keywords.
check(lambda: range(1, 2, 0))
check(lambda: range(1.5))
check(lambda: range("3"))
check(lambda: range())
check(lambda: range(1, 2, 3, 4))
check(lambda: range(stop=3))

r = range(0, 20, 3)
print(r[0], r[1], r[-1], r[-7], r[True], r.start, r.stop, r.step, range(4).step)
check(lambda: r[7])
check(lambda: r[-8])
check(lambda: r["a"])
check(lambda: range(0)[0])

slices = [
    ("tail", slice(1, None)),
    ("head", slice(None, 3)),
    ("reversed", slice(None, None, -1)),
    ("every other", slice(None, None, 2)),
    ("reversed every other", slice(-1, None, -2)),
    ("empty", slice(3, 1)),
    ("past the ends", slice(-100, 100)),
]
for name, s in slices:
    print(name, r[s], list(r[s]), list(r[s]) == list(r)[s])
print(range(0, 10, 3)[1:], range(10)[::-1], range(10, 0, -3)[1:3], range(5)[::-1][::-1])
check(lambda: r[::0])

total = 0
for i in range(3, 30, 4):
    total += i
print(total, [i for i in range(-2, 2)], [i for i in range(2, -2, -1)], [i for i in range(0)])
it = iter(range(2))
print(next(it), next(it), list(it))
print(3 in range(5), 5 in range(5), 4 in range(0, 10, 2), 3 in range(0, 10, 2), -1 in range(0, -5, -1))

# A range has no value comparison (== is identity, where CPython compares values) and no hash.
r = range(3)
print(r == r, range(3) == range(3), r != range(3))
check(lambda: hash(range(1)))
check(lambda: range(1) + range(2))
check(lambda: range(3) < range(4))


def store():
    r[0] = 1


check(store)

# Near the 32-bit limits (an int beyond 2^31 - 1 in size is not a machine integer, so
# -2^31 itself is refused): exact lengths and items, iterations that stop at the end
# instead of wrapping, and OverflowError where a length is not a small integer. A slice
# whose stop would pass 32 bits keeps its items with the stop clamped (this system's).
big = range(2**31 - 10, 2**31 - 1, 4)
print(len(big), list(big), big[-1], big[1:], list(big[1:]))
low = range(-2**31 + 10, -2**31 + 1, -4)
print(len(low), list(low), low[-1], list(low[::-1]))
print(len(range(-2**31 + 1, 2**31 - 1, 2**30)), list(range(-2**31 + 1, 2**31 - 1, 2**31 - 1)))
print(len(range(0, 2**30 - 1)), len(range(2**31 - 1, -2**31 + 1, -2**30)), range(2**31 - 1)[-1])
check(lambda: len(range(-2**31 + 1, 2**31 - 1)))
check(lambda: len(range(0, 2**31 - 1)))
whole = range(-2**31 + 1, 2**31 - 1)
print(bool(whole), whole[-1], whole[2**31 - 2], whole[0], 0 in range(-5, 5))
check(lambda: whole[::2])
check(lambda: range(2**31))
check(lambda: range(-2**31))
print(range(0, 2**31 - 1)[::2], range(0, 2**31 - 1)[::-1])
check(lambda: range(0, 2**31 - 1, 2**30)[::4])
