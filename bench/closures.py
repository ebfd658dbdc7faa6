# Closures: cell loads and stores through nested functions.
def counter():
    n = 0
    def step(k):
        nonlocal n
        n = (n + k) % 1000003
        return n
    return step

def run(m):
    step = counter()
    last = 0
    for i in range(m):
        last = step(i)
    return last

print(run(300000))
