# Name lookup: locals, globals, then the builtins; deleting names.
x = 1


def read_global():
    return x


def write_global():
    global x
    x = 2


print(read_global())
write_global()
print(x)
print(len("abc"))
len = lambda s: 99
print(len("abc"))
del len
print(len("abc"))
try:
    nowhere
except NameError as e:
    print("NameError:", e)
try:
    del nowhere
except NameError as e:
    print("NameError:", e)
except KeyError as e:
    print("KeyError")


def local_before_assignment():
    try:
        print(y)
    except NameError as e:
        print("NameError:", e)
    y = 1
    return y


print(local_before_assignment())
print(globals()["x"], "x" in globals(), "nowhere" in globals())
print(locals() is globals())
