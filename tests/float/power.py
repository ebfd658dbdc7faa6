# Powers: exact results of whole and half exponents, the zero and infinity rules, integer
# bases and exponents of both forms, negative integer exponents (a float result) and the
# complex result of a negative base to a fractional power.
CASES = [(2.0, 10), (2.0, -2), (-2.0, 3), (-2.0, -3.0), (4.0, 0.5), (0.25, -0.5), (9.0, 1.5),
         (1.5, 0), (0.0, 0.0), (0.0, 3.0), (-0.0, 3.0), (-0.0, 2.0), (0.0, float("inf")),
         (0.0, float("-inf")), (2.0, float("inf")), (0.5, float("inf")), (-1.0, float("inf")),
         (float("inf"), -1.0), (float("-inf"), 3.0), (float("nan"), 0.0), (1.0, float("nan")),
         (10.0, 38), (10.0, 39), (10.0, -45), (2, 0.5), (2**64, 0.5), (4.0, 2**70),
         (0.5, 2**70), (-8.0, 2.0), (2, -1), (2**40, -1), (-2, -3), (10, -2)]
for x, y in CASES:
    print(x, y, x ** y)
z = (-8.0) ** (1 / 3)
print(type(z), abs(z.real - 1.0) < 1e-5, abs(z.imag - 1.7320508) < 1e-5)
z = (-1.0) ** 0.5
print(type(z), abs(z.real) < 1e-6, abs(z.imag - 1.0) < 1e-6, type((-1.0) ** float("nan")))
x = 3.0
x **= 2
print(x)
