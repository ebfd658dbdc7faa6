# fmt % args: every conversion, the flags, widths and precisions, mappings, bytes formats.

print("%5.1f|%-4d|%x" % (3.14159, 7, 255))
print("100%%", "%s" % "x", "%s %r" % ("a", "a"), "%s" % b"x", "%d" % 5)
print(b"%s" % b"x", b"%r" % b"x", b"%d-%s" % (1, b"a"))
print("%05d|%-05d|%+d|% d|%+d" % (-42, 7, 3, 3, -3))
print("%#x %#X %#o %o %x %X" % (255, 255, 8, 8, -255, 3054))
print("%.3d|%5.3d|%-6.2d|" % (5, -5, 1))
print("%*d|%-*d|%*d|" % (4, 1, 3, 2, -4, 1))
print("%.*f|%.*s|" % (2, 3.14159, 2, "abcdef"))
print("%d %i %u" % (3.9, -3.9, 2.5))
print("%c%c%c" % (65, "b", 233), b"%c" % 65)
print("%3s|%-3s|%.2s|%5.1s|" % ("é", "é", "éèx", "éè"))
print("%(a)s-%(b)03d-%(a)r" % {"a": "x", "b": 5})
print("%s" % {"k": 1}, "%s" % ((1, 2),), "%s" % [1, 2], "%s %s" % (None, True), "%d" % True)
print("%10s|%-10s|" % ("right", "left"))
print("%x %o %d" % (2**40, 2**40, -2**40))

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

# The messages are this system's own.
check(lambda: "%d %d" % (1,))
check(lambda: "%d" % (1, 2))
check(lambda: "x" % 5)
check(lambda: "abc%" % ())
check(lambda: "%-5" % 1)
check(lambda: "%(a)s" % (1,))
check(lambda: "%(a" % {"a": 1})
check(lambda: "%(b)s" % {"a": 1})
check(lambda: "ab%y" % 1)
check(lambda: "%c" % "ab")
check(lambda: "%c" % 1.5)
check(lambda: "%f" % "x")
check(lambda: "%d" % "x")
check(lambda: "%x" % 1.5)
check(lambda: "%d" % float("nan"))
check(lambda: "%d" % float("inf"))
