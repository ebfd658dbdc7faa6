# Reading or deleting a local or a cell before assignment. This system's message is
# "local variable referenced before assignment" (CPython words it differently).

def read_before():
    print(x)
    x = 1

try:
    read_before()
except NameError as e:
    print("NameError:", e)

def delete_twice():
    y = 1
    del y
    del y

try:
    delete_twice()
except NameError as e:
    print("NameError:", e)

def cell_before():
    def inner():
        return z
    try:
        inner()
    except NameError as e:
        print("NameError:", e)
    z = 3
    return inner()

print(cell_before())

def deleted_cell():
    w = 1
    def inner():
        return w
    del w
    return inner()

try:
    deleted_cell()
except NameError as e:
    print("NameError:", e)

def many_locals():
    a0 = a1 = a2 = a3 = a4 = a5 = a6 = a7 = a8 = a9 = 0
    b0 = b1 = b2 = b3 = b4 = b5 = 1
    if a0:
        late = 1
    return late

try:
    many_locals()
except NameError as e:
    print("slot 16:", e)
