# Small-integer arithmetic: floor semantics, shifts, powers and division by zero.
def show(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__ + ":", e)


print(7 // 2, 7 // -2, -7 // 2, -7 // -2)
print(7 % 2, 7 % -2, -7 % 2, -7 % -2)
print(divmod(7, -2), divmod(-7, 2), divmod(0, 5))
print(1 << 29, 1 << 0, -1 >> 100, 5 >> 100, -5 >> 1, 0 << 100)
print(2 ** 10, 2 ** -1, (-3) ** 3, 7 ** 0, 0 ** 0)
print(7 / 2, -1 / 4, 3 * -4, -2 * -8)
print(6 & 3, 6 | 3, 6 ^ 3, ~5, -(-7), +3, abs(-9))
print(1 < 2, 2 <= 2, 3 > 4, 4 >= 5, 1 == 1, 1 != 1)
print(True + True, True * 3, 3 - True, True == 1, -True)
print(1 + 0.5, 3 * 0.5, 1 < 1.5, 2 == 2.0)
show(lambda: 1 // 0)
show(lambda: 1 % 0)
show(lambda: 1 / 0)
show(lambda: divmod(1, 0))
show(lambda: 1 << -1)
show(lambda: 1 >> -1)
show(lambda: 0 ** -1)
x = 5
x += 3
x -= 1
x *= 2
x //= 3
x %= 3
x **= 3
x <<= 2
x >>= 1
x |= 16
x &= 20
x ^= 1
print(x)
