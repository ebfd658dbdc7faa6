# str.format: field numbering and names, conversions, nested fields, and the format-spec
# grammar [[fill]align][sign][#][0][width][,|_][.precision][type] for each kind of value.

print("{} {}".format(1, "a"), "{1}{0}{1}".format("a", "b"), "{x}-{y}".format(x=1, y="z"))
print("{{}}{{{}}}".format(5), "{!r} {!s}".format("a", "b"), "{!r:>5}|".format("a"))
print("{0} {0!r} {0:>3}".format("q"), "{:{}}|{:>{w}}|".format("a", 3, "b", w=4), "{0:.{1}f}".format(3.14159, 2))

# Integers.
print("{:>10,}|{:_}|{:_x}|{:_b}|{:,}".format(1234567, 1234567, 0xabcdef, 5, -1234))
print("{:08,}|{:010_}|{:07,}".format(1234, 1234, 1234))
print("{:05}|{:+05}|{:=+6}|{: }|{:-}".format(-3, 3, 3, 3, 3))
print("{:*<5}|{:*>5}|{:*^5}|{:*=5}|{:0>5}|{:^6}".format(1, 2, 3, -4, -1, 12))
print("{:b} {:o} {:x} {:X} {:d} {:n}".format(10, 10, 255, 255, -7, 7))
print("{:#b} {:#o} {:#x} {:#X} {:#010x}".format(5, 8, 255, 255, 255))
print("{:c}{:c}{:>3c}".format(97, 0xe9, 98))
print("{:.2f} {:e} {:%} {:g}".format(3, 5, 1, 100000000))
print("{:>5}|{}|{:d}|{:x}".format(True, True, False, True))
print("{:x} {:,}".format(2**70, -2**64))

# Strings and other objects.
print("{:<4}|{:>4}|{:^4}|{:.2}|{:s}|".format("ab", "ab", "ab", "abcd", "x"))
print("{:>3}|{:.1}|{:*^5}|".format("é", "éè", "é"))
# Any other object is formatted as its str text (CPython refuses a spec for None).
print("{}|{}|{:>6}|".format(None, [1, "a"], None))
print("{:>10}".format("é" * 12))

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

# The messages are this system's own.
check(lambda: "a}b".format())
check(lambda: "a{".format())
check(lambda: "a{0".format(1))
# Mixing automatic and manual field numbering is refused (the wording of the message is ours).
check(lambda: "{}{1}".format(1, 2))
check(lambda: "{0}{}".format(1, 2))
check(lambda: "{} {}".format(1))
check(lambda: "{5}".format(1))
check(lambda: "{x}".format())
check(lambda: "{0.real}".format(1))
check(lambda: "{0[0]}".format((1,)))
check(lambda: "{!x}".format(1))
check(lambda: "{!rx}".format(1))
check(lambda: "{:5q}".format(1))
check(lambda: "{:5d5}".format(1))
check(lambda: "{:.f}".format(1.0))
check(lambda: "{:+s}".format("a"))
check(lambda: "{:+}".format("a"))
check(lambda: "{:+c}".format(65))
check(lambda: "{:s}".format(1))
check(lambda: "{:d}".format(1.5))
check(lambda: "{:d}".format("a"))
check(lambda: "{:=5}".format("a"))
check(lambda: b"{}".format(1))
