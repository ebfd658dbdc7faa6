# Expressions: boolean operators keep their operand's value and short-circuit, comparison
# chains evaluate each operand once, conditional expressions, operators, displays,
# subscripts and slices, comprehensions of every kind, lambdas and calls with * and **.

def noisy(v, log):
    log.append(v)
    return v

log = []
print(0 or 'x', 'a' and 'b', None or 0, 1 and 0, not 0, not 'a')
print(noisy(0, log) and noisy(1, log), log)
log = []
print(noisy(2, log) or noisy(3, log), log)
log = []
print(noisy(0, log) or noisy(0, log) or noisy(5, log), log)

# Chains: the middle operand is evaluated once, and the chain stops at the first false link.
log = []
print(noisy(1, log) < noisy(2, log) < noisy(3, log), log)
log = []
print(noisy(3, log) < noisy(2, log) < noisy(1, log), log)
print(1 < 2 <= 2 == 2 != 3 > 0 >= 0)
print(2 in [1, 2], 2 not in [1, 2], None is None, log is not None)
v = 5
print('big' if v > 3 else 'small', 'big' if v > 30 else 'small')

# Conditions mix not, and, or without building booleans.
def check(p, q, r):
    if p and not q or r:
        return 'yes'
    return 'no'

print([check(p, q, r) for p in (0, 1) for q in (0, 1) for r in (0, 1)])
while not (v < 2 or v > 100):
    v -= 2
print(v)

# Operators.
m = 7
print(m + 2, m - 2, m * 2, m / 2, m // 2, m % 3, m ** 2, -m, +m, ~m)
print(m << 2, m >> 1, m & 3, m | 8, m ^ 5)
print(2 ** 3 ** 2, (2 ** 3) ** 2, -2 ** 2, 10 - 3 - 2, 2 * 3 + 4 * 5)
print(7 // -2, -7 % 3)

# Displays.
print((), (1,), (1, 2), [], [m], [m, m + 1])
print({}, {'k': m}, {'a': 1, 'b': 2})
print({3} == {3}, len({1, 2, 2, 3}))
# Unlike CPython, each value is evaluated before its key (the order STORE_MAP takes them).
order = []
dd = {noisy('k1', order): noisy('v1', order), noisy('k2', order): noisy('v2', order)}
print(order)
t = m, m * 2
print(t)

# Subscripts and slices.
seq = list(range(10))
print(seq[2], seq[-1], seq[2:5], seq[:3], seq[7:], seq[::3], seq[8:2:-2], seq[:])
grid = {(1, 2): 'a'}
print(grid[1, 2])
seq[1:3] = ['x']
print(seq)
del seq[0:1]
print(seq)

# Comprehensions.
print([k * 2 for k in range(5) if k % 2 == 0])
print({k: k * k for k in range(4)})
print(sorted({k % 3 for k in range(10)}))
print(list(k + 1 for k in range(3)))
print(sum(k for k in range(101)))
print([(k, j) for k in range(3) if k for j in range(k) if j != 1])
print([k for row in [[1, 2], [3], []] for k in row])
matrix = [[1, 2, 3], [4, 5, 6]]
print([[row[col] for row in matrix] for col in range(3)])
gen = (k * k for k in range(4))
print(next(gen), next(gen), list(gen))

# Lambdas.
f = lambda: 'no args'
g = lambda a, b=2, *rest, **kw: (a, b, rest, sorted(kw))
print(f(), g(1), g(1, 3, 4, 5, x=6, y=7))
compose = lambda f1, f2: lambda z: f1(f2(z))
print(compose(lambda z: z + 1, lambda z: z * 10)(4))

# Calls with * and **.
def show(*args, **kwargs):
    return args, sorted(kwargs.items())

print(show(1, *[2, 3], 4, *(5,), k=1, **{'m': 2}))
print(show(*'ab', **{}))
print(show(a=1, *[7, 8]))
# A * argument written after a keyword is evaluated before the keyword's value.
log = []
print(show(k=noisy('kw', log), *noisy(['star'], log)), log)
opts = {'sep': '-', 'end': '!\n'}
print(1, 2, 3, **opts)

# Walrus.
if (w := len('hello')) > 3:
    print('long', w)
print([y for x in range(5) if (y := x * x) > 4])

# Method calls and attribute chains.
class Chain:
    def __init__(self, v):
        self.v = v
    def add(self, k):
        return Chain(self.v + k)

print(Chain(1).add(2).add(3).v)
s = 'a-b-c'
print(s.split('-'), '+'.join(s.split('-')))
