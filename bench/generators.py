# Generators: creation, resumption and yield from.
def count(n):
    i = 0
    while i < n:
        yield i
        i += 1

def evens(n):
    for x in count(n):
        if x % 2 == 0:
            yield x

def chain(n):
    yield from evens(n)
    yield from evens(n)

total = 0
for v in chain(200000):
    total = (total + v) % 1000003
print(total)
