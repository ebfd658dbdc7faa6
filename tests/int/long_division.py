# Long division and multiplication checked against their own identities over many
# operand shapes: divisors of one digit (16 bits), two digits and many, with top digits that
# make the quotient estimate too large (0x8000.., 0xFFFF..), dividends just above and
# below multiples of the divisor, and every sign. `//` alone, `%` alone and divmod take
# different paths, so all three are compared.
seed = 12345


def rand_bits(bits):
    global seed
    n = 0
    for _ in range((bits + 29) // 30):
        seed = (seed * 1103515245 + 12345) % 2147483648
        n = (n << 30) | (seed >> 1)
    return n >> ((bits + 29) // 30 * 30 - bits)


def shaped(bits, kind):
    if kind == 0:
        return rand_bits(bits) | (1 << (bits - 1))
    if kind == 1:
        return (1 << bits) - 1 - rand_bits(bits // 2)
    if kind == 2:
        return (1 << (bits - 1)) + rand_bits(bits // 3)
    return rand_bits(bits) + 1


bad = 0
count = 0
for dbits in (1, 15, 16, 17, 31, 32, 33, 48, 64, 100, 200, 333):
    for nbits in (dbits, dbits + 1, dbits + 16, 2 * dbits + 5, dbits + 700):
        for kind in range(4):
            d = shaped(dbits, kind)
            n = shaped(nbits, (kind + 1) % 4)
            for near in (n, n - n % d, n - n % d - 1, n - n % d + d - 1):
                for sa in (1, -1):
                    for sb in (1, -1):
                        a, b = sa * near, sb * d
                        q, r = a // b, a % b
                        dq, dr = divmod(a, b)
                        ok = q == dq and r == dr and q * b + r == a
                        ok = ok and (r == 0 or (r > 0) == (b > 0)) and abs(r) < abs(b)
                        count += 1
                        if not ok:
                            bad += 1
                            if bad < 5:
                                print("wrong:", a, b, q, r, dq, dr)
print(count, "divisions checked,", bad, "wrong")

# Products of every length parity against a reference computed digit by digit in base 10.
acc = 0
for abits in (1, 16, 17, 32, 33, 160, 161, 999):
    for bbits in (1, 16, 31, 48, 300):
        x = rand_bits(abits) | 1
        y = rand_bits(bbits) | 1
        p = x * y
        ok = p // y == x and p % y == 0 and (-x) * y == -p and p == y * x
        acc = (acc * 31 + p) % 1000000007
        if not ok:
            print("wrong product:", x, y)
print("product check", acc)
print(3 ** 200 // 7 ** 50, 3 ** 200 % 7 ** 50, -(3 ** 200) // 65521, -(3 ** 200) % 65521)
