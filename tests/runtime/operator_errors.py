# Operators that the operands do not support, and the fallbacks that the runtime tries.
def show(f):
    try:
        print(f())
    except TypeError as e:
        print("TypeError:", e)


show(lambda: [] + ())
show(lambda: [] - 1)
show(lambda: 1 < "a")
show(lambda: "a" > 1)
show(lambda: -[])
show(lambda: ~"a")
show(lambda: hash([]))
show(lambda: len(5))
show(lambda: 1 + None)
show(lambda: None + 1)


def augmented():
    y = 1
    y += "a"
    return y


show(augmented)
# `in` without __contains__ iterates the container.
print(3 in [1, 2, 3], 4 in (1, 2), 4 not in [4])
print(2 in (x for x in [1, 2]))
print("b" in "abc", 1 in {1: 2}, 3 in {1, 2})
print(1 == 1.0, "a" == "a", "a" == b"a", None == 0, None != 0)
print(None is None, [] is [], [] is not [])
