# A mixed workload on module globals: counters, a table and small helpers called from a
# loop, in a module with more names than a short map holds.
SIZE = 1000
MODULUS = 1000003
STEPS = 200000
LOW = 3
HIGH = 7
table = [0] * SIZE
count = 0
largest = 0


def bump(i):
    global count, largest
    count += 1
    slot = i % SIZE
    table[slot] += i % MODULUS
    if table[slot] > largest:
        largest = table[slot]


def clamp(v):
    if v < LOW:
        return LOW
    if v > HIGH:
        return HIGH
    return v


def step(i):
    kind = i % 3
    if kind == 0:
        bump(i)
    elif kind == 1:
        bump(i * clamp(i % 10))
    else:
        bump(abs(i - SIZE))


def score():
    s = 0
    for i in range(SIZE):
        s = (s + table[i] * (i + 1)) % MODULUS
    return s


for i in range(STEPS):
    step(i)
print(count, score(), largest)
