# The built-in functions that every program uses to show its results.
print()
print(1, "two", 3.5, None, True)
print("a", "b", sep="")
print("a", "b", sep=", ", end=".\n")
print("no newline", end="")
print(" then one")
print(1, 2, sep=None, end=None)
print(repr("quote's"), repr(1), repr([1, "a"]), repr(None))
print(len("abc"), len([1, 2]), len((1,)), len({}), len({1: 2}))
print(abs(-5), abs(5), abs(-2.5), hash(7), hash("a") == hash("a"))
print(callable(print), callable(1), callable(lambda: 0), callable(len))
print(isinstance(1, int), isinstance("a", int), isinstance("a", (int, str)), isinstance(1, ()))
print(isinstance(1, object), isinstance(ValueError("x"), Exception), isinstance(KeyError(), LookupError))
print(issubclass(KeyError, LookupError), issubclass(LookupError, KeyError), issubclass(int, (str, object)))
print(type(1), type("a"), type(None), type([]), type(type(1)))
print(type(1) is int, type(len), type(lambda: 0))
print(id(None) == id(None), id(1) == id(2))
it = iter([1, 2])
print(next(it), next(it))
try:
    next(it)
except StopIteration:
    print("StopIteration")
print(divmod(9, 4), pow(2, 8), sum([1, 2, 3]), sum([1, 2], 10), all([]), any([]))
print(chr(65), chr(0x20ac), ord("A"), ord("\u20ac"), ord(b"z"))
print(getattr(1, "nope", "default"), hasattr(1, "nope"), hasattr(1, "__class__"))
for bad in [lambda: isinstance(1, 1), lambda: issubclass(1, int), lambda: len(1), lambda: ord("ab"),
            lambda: pow(1, 2, 3), lambda: chr(-1), lambda: getattr(1, "nope"), lambda: setattr(1, "x", 2),
            lambda: next(1), lambda: iter(1), lambda: type(1, 2)]:
    try:
        bad()
    except Exception as e:
        print(type(e).__name__ + ":", e)
