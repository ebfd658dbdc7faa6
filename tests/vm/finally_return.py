# return through finally and with blocks, and a return inside finally overriding both a
# pending return and a pending exception.

def f1():
    try:
        return 1
    finally:
        return 2
print(f1())

def f2():
    try:
        raise ValueError("lost")
    finally:
        return "finally wins"
print(f2())

def f3():
    for i in range(3):
        try:
            return i
        finally:
            print("finally", i)
print(f3())

def f4():
    try:
        try:
            return "inner"
        finally:
            print("first")
    finally:
        print("second")
print(f4())


# finally runs when an exception passes, then the exception goes on
def f7():
    try:
        1 // 0
    finally:
        print("cleanup")
try:
    f7()
except ZeroDivisionError:
    print("caught after cleanup")

# the value returned is the one computed before the finally ran
def f8():
    x = 1
    try:
        return x
    finally:
        x = 2
print(f8())

# a return in an except handler
def f9():
    try:
        raise KeyError(1)
    except KeyError:
        return "from handler"
    finally:
        print("finally after handler")
print(f9())

# a generator's finally runs when it finishes
def g():
    try:
        yield 1
        yield 2
    finally:
        print("gen finally")
print([v for v in g()])
