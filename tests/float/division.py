# Floor division, modulo and divmod with the signs Python gives them, mixed with integers
# of both forms on either side, quotients that land just below a whole number, and the
# division-by-zero errors.
CASES = [(7.0, 2), (-7.0, 2), (7.0, -2), (-7.0, -2.0), (0.0, -2.0), (-0.0, 2.0), (1.0, 0.1),
         (0.3, 0.1), (5.5, 0.5), (-5.5, 0.5), (1e30, 3.0), (-1.0, 1e30), (1.0, float("inf")),
         (-1.0, float("inf")), (float("inf"), 2.0), (7, 2.5), (-7, 2.5), (2**70, 3.5),
         (-(2**70), 1e20), (2.5, 2**40), (1e-30, -3), (True, 0.75), (16777217, 2.0)]
for x, y in CASES:
    print(x, y, x // y, x % y, divmod(x, y), x / y)
x = 7.5
x //= 2
y = -7.5
y %= 2
print(x, y)
def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)
for f in [lambda: 1.0 / 0, lambda: 1.0 // 0.0, lambda: 1.0 % -0.0, lambda: divmod(2.0, False),
          lambda: 2**70 / 0.0, lambda: 5 / 0.0, lambda: 0.0 ** -1, lambda: 0.0 ** -2.5,
          lambda: 0 ** -1.0, lambda: 1.5 // "a", lambda: 1.5 @ 2.0]:
    print(attempt(f))
