# Attribute lookup searched a class reachable along several paths once per path: 30 levels
# of diamonds (two bases each) took 2**30 steps and hasattr never returned. Each class is
# now searched once, in the same depth-first, left-to-right order.
class Base:
    x = "base"


def diamonds(levels, root):
    top = root
    for i in range(levels):
        left = type("L%d" % i, (top,), {})
        right = type("R%d" % i, (top,), {"r%d" % i: i})
        top = type("D%d" % i, (left, right), {})
    return top


top = diamonds(30, Base)
print(hasattr(top, "x"), hasattr(top, "missing"), top().x, top.r0, top().r29)
print(issubclass(top, Base), issubclass(Base, top), isinstance(top(), Base))
try:
    top().missing
except AttributeError as e:
    print("AttributeError")


# The order: depth first, left to right, the last base searched last (no linearisation:
# CPython gives C for D().f() and for the super call).
class A:
    def f(self):
        return "A"


class B(A):
    pass


class C(A):
    def f(self):
        return "C"


class D(B, C):
    pass


class E(C, B):
    pass


print(D().f(), E().f(), super(B, D()).f())

# Repeated lookups in the same hierarchy give the same answers.
print([hasattr(top, name) for name in ("r5", "r30", "x", "x")])
