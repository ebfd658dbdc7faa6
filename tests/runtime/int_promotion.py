# Every integer result outside the small-integer range is an int object with the exact
# value, never a wrapped small integer.
m = -2 ** 30
print(m, abs(m), -m, m // -1, m * -1, m - 1, divmod(m, -1))
top = 2 ** 30 - 1
print(top + 1, top * 2, top * top, -top - 2, top << 1, 1 << 30, 1 << 62, 1 << 100)
print(3 ** 40, (-3) ** 41, 2 ** 31, 2 ** 64, 7 ** 23)
print(abs(m) == 2 ** 30, -m > top, type(abs(m)) is int)
x = top
x += 1
print(x, x - 1 == top)
