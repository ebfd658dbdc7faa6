# Unpacking into an empty target list: the value must be empty, and it leaves the stack
# (the stack pointer goes back by one, which must not be computed as a huge unsigned step).
[] = ()
() = []
a = [] = b = ""
print(a, b)
for [] in [(), [], ""]:
    print("empty")


def f(x):
    [] = x
    return "ok"


print(f(()), [f(v) for v in ((), [], {}, set(), "", b"", range(0))])
for value in ((1,), [2], "x", {3: 4}, range(1)):
    try:
        [] = value
    except ValueError:
        print("ValueError", value)
