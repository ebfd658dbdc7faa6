# '%c' and b'%c' took any integer: b'%c' % 300 gave b',' and '%c' % 0x110000 or -1 made
# invalid UTF-8. Out of range now raises OverflowError, as CPython does.
cases = [
    ("str max", lambda: "%c" % 0x10FFFF == chr(0x10FFFF)),
    ("str zero", lambda: "%c" % 0),
    ("str over", lambda: "%c" % 0x110000),
    ("str negative", lambda: "%c" % -1),
    ("str big", lambda: "%c" % (1 << 40)),  # our message: no machine word holds it
    ("format over", lambda: "{:c}".format(0x110000)),
    ("format negative", lambda: "{:c}".format(-5)),
    ("bytes max", lambda: b"%c" % 255),
    ("bytes over", lambda: b"%c" % 256),
    ("bytes 300", lambda: b"%c" % 300),
    ("bytes negative", lambda: b"%c" % -1),
    ("bytes char", lambda: b"%c" % b"A"[0]),
]
for name, case in cases:
    try:
        print(name, repr(case()))
    except (OverflowError, ValueError) as e:
        print(name, type(e).__name__, e)
