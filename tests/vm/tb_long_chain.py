# Printing an exception chain recursed once per link: 400 `raise ... from prev` links printed
# RuntimeError instead of the program's exception, 600 crashed the board. The chain now
# prints in a loop, oldest first, whatever its length; a cycle prints each exception once.
import traceback


def raised_chain(n):
    prev = None
    for i in range(n):
        try:
            raise ValueError(i) from prev
        except ValueError as e:
            prev = e
    return prev


def summary(exc):
    # a file on the drive, as the report of a long chain outgrows the heap
    with open("/report.txt", "w") as out:
        traceback.print_exception(exc, file=out)
    with open("/report.txt") as out:
        return count(out)


def count(out):
    joins, errors, first, last = 0, 0, None, None
    for line in out:
        if line.startswith("The above exception"):
            joins += 1
        elif line.startswith("ValueError"):
            errors += 1
            first, last = first or line.strip(), line.strip()
    return "%d joins, %d errors, from %s to %s" % (joins, errors, first, last)


for n in (1, 2, 400, 600):
    print(n, "links:", summary(raised_chain(n)))

a, b = ValueError("a"), TypeError("b")
a.__context__, b.__context__ = b, a
print("".join(traceback.format_exception(a)), end="")
c = IndexError("c")
c.__cause__ = c
print("".join(traceback.format_exception(c)), end="")
