# The sort's comparisons for every kind of item: built-in items of one type are compared
# by their type's operator at once, mixed types and user classes by the full operation
# (whose __lt__ runs exactly once per comparison), and sorted() copies lists and tuples
# without touching them.

def check(name, f):
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__, e)


made = ''.join(['pe', 'ar'])  # a string built at run time beside literals
cases = [
    ("strings", ['pear', 'apple', made + 's', 'fig', '', 'apple pie', 'Banana']),
    ("bytes", [b'b', b'a', b'ab', b'']),
    ("floats", [2.5, -0.5, 1e9, -7.25, 0.0]),
    ("mixed numbers", [3, 2.5, -1, 0.75, True, False, 2**40, -(2**35)]),
    ("big ints", [2**70, -(2**70), 2**31, 5, -(2**31)]),
    ("tuples", [(2, 'b'), (1, 'z'), (2, 'a'), (1, 'a', 0)]),
    ("lists", [[2], [1, 5], [1], []]),
]
for name, items in cases:
    a = list(items)
    a.sort()
    r = list(items)
    r.sort(reverse=True)
    print(name, a, r)

check("str and int", lambda: sorted(['a', 1]))
check("int and str", lambda: sorted([1, 'a']))
check("None", lambda: sorted([None, None]))


class Ranked:
    compares = 0

    def __init__(self, rank):
        self.rank = rank

    def __lt__(self, other):
        Ranked.compares += 1
        return self.rank < other.rank

    def __repr__(self):
        return 'R%d' % self.rank


items = [Ranked(v) for v in (5, 3, 8, 1, 9, 2)]
items.sort()
first = Ranked.compares
Ranked.compares = 0
items.sort(reverse=True)
print(items, first > 0, Ranked.compares > 0)
Ranked.compares = 0
print(sorted([Ranked(2), Ranked(1)]), Ranked.compares)


class Refusing:
    def __lt__(self, other):
        return NotImplemented


class OnlyGreater:
    def __gt__(self, other):
        return True


# Comparisons are not reflected here, so a class with only __gt__ cannot be sorted (CPython
# sorts it by the reflected __gt__). The messages are this system's own.
check("NotImplemented", lambda: sorted([Refusing(), Refusing()]))
check("only __gt__", lambda: sorted([OnlyGreater(), OnlyGreater()]))

source_list = [3, 1, 2]
source_tuple = (9, 7, 8)
print(sorted(source_list), source_list, sorted(source_tuple), source_tuple)
print(sorted(source_list, reverse=True), sorted(source_tuple, key=lambda v: -v))
print(sorted({'b': 1, 'a': 2}), sorted('cab'), sorted(v for v in (2, 1)), sorted(range(3, 0, -1)))
print(sorted(source_list) is not source_list)
