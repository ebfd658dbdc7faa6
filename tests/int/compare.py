# The six comparisons between integers of both forms and signs; each line shows
# <, <=, ==, !=, >, >= as T or F.
V = [0, 1, -1, 2**30 - 1, 2**30, -2**30, -2**30 - 1, 2**31, -2**31, 2**64, -2**64,
     2**64 + 1, -2**64 - 1, 10**30, -10**30]
for a in V:
    print("".join("TF"[not r] for b in V for r in (a < b, a <= b, a == b, a != b, a > b, a >= b)))
print(2**64 == 2**64 + 0, (2**30 - 1) + 1 - 1 == 2**30 - 1, True == 1, 2**40 == True, 2**40 != False)
print(2**64 in [1, 2**64], -2**64 in (2**64,), {2**64: "big"}[2**63 * 2], True < 2**40, -2**40 < False)
