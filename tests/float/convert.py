# The float constructor from numbers and text (signs, exponents, inf, infinity and nan in
# any case, white space, underscores), int() of floats, and the printed form: at most 9
# significant digits, exponent notation below 1e-4 and from 1e16 on, ".0" on whole numbers.
def attempt(f, *args):
    try:
        return f(*args)
    except Exception as e:
        return type(e).__name__

TEXTS = ["0", "-0", "1.5", "  -2.25  ", "+.5", "5.", "1e10", "1E-5", "-1.5e+3", "1_000.5",
         "3.14159265358979", "1e39", "-1e39", "1e-46", "1.4e-45", "inf", "-Infinity", "INF",
         "nan", "-NaN", "0.1", "123456789012345678901234567890", "", "1e", "e5", ".", "1.2.3",
         "1j", "0x10", "infinit", "- 1", "1e5x"]
for t in TEXTS:
    print(repr(t), attempt(float, t))
for x in [0, 1, -1, True, False, 2**24 + 1, 2**30, -2**31, 2**64, 10**20, -10**38, 10**39,
          2**128 - 2**103, 2**128, None, [1.0], b"2.5", 1.5]:
    print(attempt(float, x))
print(float(), float(" 7 "))
for x in [1.0, 0.5, 100.0, 1e15, 1e16, 1.5e16, 1e-4, 9.9e-5, 1e-5, 123456.789, 0.1, 1.0 / 3,
          2.0 / 3, 16777216.0, 3.4028235e38, 1.17549435e-38, -0.0, 1e22, 5e-324 * 1e300]:
    print(x, repr(-x), str(x))
for x in [0.0, 0.9, -0.9, 1.5, -1.5, 1e9, -2147483648.0, 1.5e12, 2.0**70]:
    print(x, int(x))
