# Sequence unpacking from tuples, lists and iterators, with and without a starred target.
def show(f):
    try:
        print(f())
    except ValueError as e:
        print("ValueError:", e)


a, b = 1, 2
print(a, b)
a, b = [3, 4]
print(a, b)
a, b = (x for x in [5, 6])
print(a, b)
a, (b, c) = 1, (2, 3)
print(a, b, c)
a, *b = [1, 2, 3]
print(a, b)
*a, b = (1, 2, 3)
print(a, b)
a, *b, c = (x for x in [1, 2, 3, 4, 5])
print(a, b, c)
a, *b, c = [1, 2]
print(a, b, c)


def two(seq):
    a, b = seq
    return a, b


def ex(seq):
    a, *b, c = seq
    return a, b, c


show(lambda: two([1]))
show(lambda: two((1, 2, 3)))
show(lambda: two(x for x in [1]))
show(lambda: two(x for x in [1, 2, 3]))
show(lambda: ex([1]))
show(lambda: ex(x for x in [1]))
try:
    a, b = 5
except TypeError as e:
    print("TypeError:", e)
for k, v in [(1, 2), (3, 4)]:
    print(k + v)
