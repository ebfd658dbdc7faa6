# with blocks: __exit__ runs on every way out (normal end, break, continue, return, an
# exception), gets the exception's type and value, and a true answer swallows it.

class Ctx:
    def __init__(self, name):
        self.name = name

    def __enter__(self):
        print("enter", self.name)
        return self

    def __exit__(self, a, b, c):
        print("exit", self.name, a, b, c)


for i in range(3):
    with Ctx(i):
        if i == 1:
            break
        print("in with", i)

for i in range(2):
    with Ctx("a"):
        with Ctx("b"):
            continue


for i in range(3):
    with Ctx(i):
        if i == 1:
            break
        print("in with", i)

for i in range(2):
    with Ctx("a"):
        with Ctx("b"):
            continue


class Ret:
    def __enter__(self):
        print("enter")
        return 42

    def __exit__(self, t, v, tb):
        print("exit", t, v, tb)
        return False


def f5():
    with Ret() as c:
        return c + 1
print(f5())

def f6():
    for i in range(2):
        with Ret():
            try:
                return "deep"
            finally:
                print("finally in with")
print(f6())


class Swallow:
    def __init__(self, swallow):
        self.swallow = swallow

    def __enter__(self):
        return self

    def __exit__(self, t, v, tb):
        # The traceback argument is None: the exception carries its own traceback.
        print("exit sees", t is ValueError, v, tb is None)
        return self.swallow


with Swallow(True):
    raise ValueError("swallowed")
print("went on after the with")

try:
    with Swallow(False):
        raise ValueError("passed on")
except ValueError as e:
    print("caught", e)


class Bad:
    def __enter__(self):
        return self

    def __exit__(self, t, v, tb):
        raise KeyError("from exit")


try:
    with Bad():
        pass
except KeyError:
    print("exit's own exception")

# with nested in try/finally inside a loop, left by break
for i in range(3):
    try:
        with Ctx("in try"):
            break
    finally:
        print("outer finally")
