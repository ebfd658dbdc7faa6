# Function calls with positional and keyword arguments.
def add(a, b, c=1):
    return a + b + c

def run(n):
    total = 0
    for i in range(n):
        total = add(total, i, c=2) % 1000003
    return total

print(run(300000))
