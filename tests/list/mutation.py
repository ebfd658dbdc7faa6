# Python code that changes a list while an operation on that same list runs (a key
# function, __eq__, __lt__, __repr__, __int__ of an index): every operation works on the
# storage the list owns at that moment and never reads or writes past it. The sort
# raises as soon as it sees the length change; the others finish on what is there.
#
# Each case here crashed or read freed storage while the operations held on to the item
# pointer and length they started with.

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)


a = list(range(20))


def shrink(v):
    a.clear()
    return v


check(lambda: a.sort(key=shrink))
print(a)
a = list(range(20))


def grow(v):
    a.extend(range(50))
    return -v


check(lambda: a.sort(key=grow))
print(len(a) > 20)


class Shrinks:
    # Compares unequal and empties its list on every comparison.
    def __init__(self):
        self.target = None

    def __eq__(self, other):
        if self.target is not None:
            self.target.clear()
        return False

    def __lt__(self, other):
        if self.target is not None:
            del self.target[:]
        return True

    def __gt__(self, other):
        return self.__lt__(other)

    def __repr__(self):
        if self.target is not None:
            self.target.clear()
        return "S"


def rigged(*rest):
    s = Shrinks()
    lst = [s] + list(rest)
    s.target = lst
    return lst


lst = rigged(1, 2, 3)
check(lambda: lst.index(3))
print(lst)
lst = rigged(1, 1)
check(lambda: lst.count(1))
lst = rigged(1, 2)
check(lambda: lst.remove(2))
lst = rigged(1, 2)
check(lambda: lst == [1, 2, 3])
lst = rigged(1, 2)
check(lambda: [1, 2, 3] == lst)
lst = rigged(1, 2)
check(lambda: lst > [0, 0, 0])
print(lst)
lst = rigged(1, 2)
check(lambda: lst.sort())
lst = rigged(1, 2)
print(lst)
print(lst)


class Index:
    # An index whose conversion to int empties the list first.
    def __init__(self, lst, value):
        self.lst = lst
        self.value = value

    def __int__(self):
        self.lst.clear()
        return self.value


lst = [1, 2, 3]
check(lambda: lst[Index(lst, 2)])
lst = [1, 2, 3]


def store():
    lst[Index(lst, 1)] = 0


check(store)
lst = [1, 2, 3]
check(lambda: lst[Index(lst, 0):Index(lst, 3)])
lst = [1, 2, 3]
check(lambda: lst.pop(Index(lst, 0)))
lst = [1, 2, 3]
check(lambda: lst.insert(Index(lst, 1), "x"))
print(lst)

# Nested and self-referential lists: comparing and printing recurse through the native
# stack and stop with RuntimeError instead of overflowing it.
x = []
x.append(x)
y = []
y.append(y)
print(x == x, x is x[0])
check(lambda: x == y)
check(lambda: repr(x))
deep = []
for i in range(500):
    deep = [deep]
deep2 = []
for i in range(500):
    deep2 = [deep2]
check(lambda: deep == deep2)
check(lambda: deep < deep2)
print(deep == deep)
