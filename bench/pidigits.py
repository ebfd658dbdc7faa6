# A big-integer digit generator: digits of pi by Machin's formula in fixed point (long
# numbers divided by small ones, added and subtracted), then their decimal text.
def arctan_inverse(x, unity):
    term = unity // x
    total = term
    x2 = x * x
    n = 3
    sign = -1
    while term:
        term //= x2
        if sign < 0:
            total -= term // n
        else:
            total += term // n
        sign = -sign
        n += 2
    return total


def pi_digits(n):
    unity = 10 ** (n + 10)
    return 4 * (4 * arctan_inverse(5, unity) - arctan_inverse(239, unity))


text = str(pi_digits(2500))[:-10]
s = 0
for c in text:
    s += ord(c) - 48
print(text[:12], text[-20:], len(text), s)
