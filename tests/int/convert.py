# The int constructor (numbers, bools, floats, text in every base with prefixes, signs,
# white space and underscores), bit_length and to_bytes with both byte orders and signs.
def attempt(f, *args):
    try:
        return f(*args)
    except Exception as e:
        return type(e).__name__

TEXTS = [("0", 0), ("-0", 10), ("  42\n", 10), ("+17", 0), ("1_000_000", 10), ("0x10", 16),
         ("0x10", 0), ("0X_ff", 0), ("0o777", 0), ("0b1011", 0), ("-0b1", 0), ("00", 0),
         ("012", 0), ("012", 10), ("0x10", 10), ("zz", 36), ("ZZ", 36), ("10", 2), ("2", 2),
         ("1073741823", 10), ("1073741824", 10), ("-1073741824", 10), ("-1073741825", 10),
         ("7fffffff", 16), ("80000000", 16), ("-80000000", 16), ("ffffffffffffffff", 16),
         ("10000000000000000", 16), ("1" * 80, 10), ("-" + "9" * 40, 0), ("1" * 100, 2),
         ("", 10), (" ", 10), ("12a", 10), ("0x", 16), ("1 2", 10), ("+-1", 10), ("- 1", 10),
         ("0b2", 0), ("0o8", 0), ("0xg", 0), ("8", 8), ("0x10", 8)]
for text, base in TEXTS:
    print(repr(text), base, attempt(int, text, base))
# Whole floats here keep their value when boxed (their two low mantissa bits equal bits 3..2).
for x in [True, False, 3.9, -3.9, 0.5, -0.0, 1073741824.0, -1073741824.0, -1073742464.0,
          2.0**33 + 2.0**12 + 2.0**10, -2.0**31, 2.0**31, 2.0**63, 2.0**100, -(2.0**126) * 1.5,
          float("inf"), float("-inf"), float("nan"), "12", b"34", " -56 ", None, [1], 2**70]:
    print(attempt(int, x))
print(int(), int(" -7 "), int(b"-0"))

for x in [0, 1, -1, 255, 256, -128, -129, 2**30, -2**30, 2**63 - 1, -2**63, 2**64, -(2**64) - 1]:
    print(x, x.bit_length())
CASES = [(0, 1, "big", False), (0, 0, "big", False), (255, 1, "big", False), (256, 1, "big", False),
         (256, 2, "big", False), (256, 2, "little", False), (-1, 1, "big", False), (-1, 1, "big", True),
         (-1, 3, "little", True), (127, 1, "big", True), (128, 1, "big", True), (-128, 1, "big", True),
         (-129, 1, "big", True), (2**30, 4, "big", False), (-2**30 - 1, 4, "little", True),
         (2**63 - 1, 8, "big", True), (2**63, 8, "big", True), (2**63, 8, "big", False),
         (-2**63, 8, "little", True), (2**64 - 1, 8, "little", False), (2**64, 8, "little", False),
         (-(2**64), 9, "big", True), (2**70 + 5, 12, "little", False), (-(2**70) - 5, 12, "big", True)]
for x, n, order, signed in CASES:
    print(x, n, order, signed, attempt(lambda: x.to_bytes(n, order, signed=signed)))
print((1).to_bytes(), (513).to_bytes(2), (513).to_bytes(2, "little"), (65535).to_bytes(3, byteorder="little"))
