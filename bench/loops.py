# Loops over small integers: arithmetic, comparisons and branches.
def run(n):
    acc = 0
    i = 0
    while i < n:
        if i & 1:
            acc += i * 3
        else:
            acc -= i // 2
        acc %= 999983
        i += 1
    return acc

print(run(1000000))
