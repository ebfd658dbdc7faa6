# The integer errors and their messages, the results too large to hold (refused before any
# work), and where this system deliberately differs from python3: '_' may stand anywhere
# among the digits, only ASCII digits count, and the shift count must be a machine word.
def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)

CASES = [
    ("floor division by zero", lambda: 2**40 // 0),
    ("modulo by zero", lambda: -5 % 0),
    ("divmod by zero", lambda: divmod(2**70, 0)),
    ("true division by zero", lambda: 2**70 / 0),
    ("small true division by zero", lambda: 1 / 0),
    ("negative shift", lambda: 1 << -1),
    ("negative big shift", lambda: 2**40 >> -(2**40)),
    ("shift count beyond a word", lambda: 1 << 2**40),
    ("right shift count beyond a word", lambda: 2**40 >> 2**32),
    ("shift too large for memory", lambda: 1 << 10**9),
    ("power too large for memory", lambda: 10**10**9),
    ("power with a huge exponent", lambda: 3**(2**64)),
    ("leading zero with base 0", lambda: int("012", 0)),
    ("bad digit", lambda: int("12a")),
    ("prefix in base 10", lambda: int("0x10")),
    ("empty text", lambda: int("")),
    ("base out of range", lambda: int("1", 1)),
    ("base too large", lambda: int("1", 37)),
    ("int of None", lambda: int(None)),
    ("int of nan", lambda: int(float("nan"))),
    ("int of inf", lambda: int(float("-inf"))),
    ("to_bytes overflow", lambda: (256).to_bytes(1, "big")),
    ("to_bytes negative unsigned", lambda: (-1).to_bytes(4, "big")),
    ("to_bytes negative length", lambda: (1).to_bytes(-1, "big")),
    ("to_bytes bad byteorder", lambda: (1).to_bytes(1, "middle")),
    ("unsupported operand", lambda: 2**70 + "a"),
    ("unsupported reflected", lambda: None - 2**70),
    ("underscores anywhere", lambda: (int("_1"), int("1_"), int("1__2"))),
    ("non-ASCII digit", lambda: int("\u0661")),
]
for name, f in CASES:
    print(name, "->", attempt(f))
print(2**40 * 3, 7 - 2**70 + 2**70, "still working")
