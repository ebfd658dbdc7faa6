# Bitwise operators on negative numbers in two's complement of infinite width, inversion,
# negation, abs, and shifts by counts around the digit and word sizes (a right shift of a
# negative number rounds toward minus infinity).
V = [0, 1, -1, 5, -5, 0xFFFF, -0x10000, 2**30 - 1, 2**30, -2**30, -2**30 - 1, 2**31 - 1,
     -2**31, 2**32 + 5, -(2**40), 2**64 - 1, -(2**64), 0x123456789ABCDEF0123456789, -0x5555555555555555555]
for a in V:
    print(a, ~a, -a, abs(a))
    for b in V:
        print(a & b, a | b, a ^ b)
for a in V:
    print(*[a << n for n in (0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 100)])
    print(*[a >> n for n in (0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 100, 1000)])
x = 1
x <<= 200
x >>= 199
x |= 2**80
x &= ~1
x ^= -1
print(x)
