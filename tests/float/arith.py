# Single-precision arithmetic over a table of floats: +, -, *, /, //, % and divmod for
# every pair, with the signs of zero, infinities and NaN. Expected values are python3's
# results rounded to single precision and boxed (the two low mantissa bits of a boxed
# float copy bits 3..2), printed with at most 9 significant digits.
V = [0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 3.0, 7.0, -7.0, 0.1, 1e-3, 123456.7, -9876.5, 1e20,
     3.4e38, 1e-30, float("inf"), float("-inf"), float("nan")]
for x in V:
    for y in V:
        print(x, y, x + y, x - y, x * y)
        if y != 0:
            print(" ", x / y, x // y, x % y, divmod(x, y))
