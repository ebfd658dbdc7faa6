# list.sort: the in-place quicksort with key and reverse, checked against a simple
# insertion sort on many inputs, its keyword-only arguments, errors part-way, and the
# native stack on inputs that are the quicksort's worst case.
#
# The sort is not stable (unlike CPython's): inputs here have no equal keys unless the
# order of equal items cannot be seen.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)


def insertion_sorted(items, key=None, reverse=False):
    out = []
    for x in items:
        k = key(x) if key else x
        i = 0
        while i < len(out) and ((key(out[i]) if key else out[i]) > k if reverse else (key(out[i]) if key else out[i]) < k):
            i += 1
        out.insert(i, x)
    return out


seed = 12345


def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed % n


inputs = [
    ("empty", []),
    ("one", [5]),
    ("two", [2, 1]),
    ("sorted", list(range(12))),
    ("reversed", list(range(12, 0, -1))),
    ("all equal", [7] * 9),
    ("two values", [1, 0, 1, 0, 0, 1]),
    ("floats and ints", [2.5, -1, 3, 0.0, 1e9, -7.25]),
    ("strings", ["pear", "apple", "fig", "Banana", "", "apple pie"]),
    ("tuples", [(2, "b"), (1, "z"), (2, "a"), (1, "a")]),
]
for name, items in inputs:
    a = list(items)
    r = list(items)
    print(name, a.sort(), a, r.sort(reverse=True), r)

# Random inputs against the reference, with and without key and reverse.
ok = True
for trial in range(40):
    n = rand(30)
    items = [rand(1000) - 500 for i in range(n)]
    if len(set(items)) != len(items):
        continue
    for key in (None, lambda v: -v, abs, lambda v: v % 7 * 1000 + v):
        if key is abs and len(set(abs(v) for v in items)) != len(items):
            continue
        for reverse in (False, True):
            a = list(items)
            a.sort(key=key, reverse=reverse)
            if a != insertion_sorted(items, key, reverse):
                ok = False
                print("mismatch", items, reverse)
print("random inputs agree", ok)

# The key is called at every comparison, not once per item (CPython calls it once per item).
calls = 0


def counted(v):
    global calls
    calls += 1
    return v


a = [5, 3, 8, 1, 9, 2, 7, 4]
a.sort(key=counted)
print(a, calls > len(a))
a = ["bb", "a", "ccc"]
a.sort(key=len)
print(a)
a.sort(key=len, reverse=True)
print(a)
a.sort(key=None, reverse=0)
print(a)

# Keyword-only, and only key and reverse (messages of this system).
check(lambda: [1].sort(len))
check(lambda: [1].sort(cmp=len))
check(lambda: [2, 1].sort(key=5))
check(lambda: [2, "a", 1].sort())
check(lambda: [3, None].sort())


# An exception from the key function stops the sort and keeps what was done so far.
def fussy(v):
    if v == 4:
        raise KeyError("no 4")
    return v


a = [9, 4, 1, 2]
check(lambda: a.sort(key=fussy))
print(sorted(a), len(a))

# Already sorted, reversed and equal inputs are the quicksort's worst case; recursing into
# the smaller part keeps the native stack shallow.
for items in (list(range(600)), list(range(600, 0, -1)), [0] * 600):
    a = list(items)
    a.sort()
    print(a[:3], a[-3:], len(a))
a = list(range(300))
a.sort(reverse=True)
print(a[:3], a[-3:])

print(sorted([3, 1, 2], reverse=True), sorted((2, 1)), sorted("cab"), sorted([]), sorted(range(3), key=lambda v: -v))
