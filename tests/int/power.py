# Powers: every small base to small exponents (results on both sides of the boundary),
# 1000-digit powers, powers of big bases, and negative exponents (a float result).
for a in (0, 1, -1, 2, -2, 3, -3, 10, 2**15, 2**30, -2**30 - 1, 2**31):
    print(a, *[a ** n for n in (0, 1, 2, 3, 5, 7, 16, 29, 30, 31, 32, 33, 62, 64)])
print(7 ** 1183)
print((-3) ** 2095)
print((2**64 + 1) ** 17)
x = 5
x **= 100
print(x)
print(0 ** 0, (-1) ** (2**70), (-1) ** (2**70 + 1), 1 ** (10**30), 0 ** (2**70), pow(-2**40, 3))
