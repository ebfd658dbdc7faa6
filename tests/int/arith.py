# Addition, subtraction, multiplication and floor division with its modulo over a table
# of values that straddle the small-integer boundary (2^30), the machine words (2^31,
# 2^32, 2^63, 2^64) and both signs, plus numbers of several digits.
V = [0, 1, -1, 7, -7, 2**30 - 1, 2**30, -2**30, -2**30 - 1, 2**31, -2**31, 2**32, -2**32,
     2**63, -2**63, 2**64, -2**64, 12345678901234567890123, -98765432109876543210,
     2**64 - 1, 3**50]
for a in V:
    for b in V:
        if b:
            print(a + b, a - b, a * b, a // b, a % b, divmod(a, b))
        else:
            print(a + b, a - b, a * b)
