# Hashes of integers: an int's hash is its low 32 bits (negated for a negative number)
# wrapped to the small-integer width, so it is the same for every computation of the same
# value and for the equal float and bool; dicts and sets find big keys however made.
print(hash(2**40), hash(-(2**40)), hash(2**32 + 5), hash(-(2**32) - 5), hash(2**30) == hash(2**30 + 0))
print(hash(2**64 + 7) == hash(7), hash(10**20) == hash(10**20 + 2**64), hash(True) == hash(1))
print(hash(2**31 - 1) == hash(2**31 + 2**32 - 1), hash(1073741823), hash(-1073741824))
d = {}
for k in [2**30, 2**64, -2**64, 10**30, 2**30 - 1]:
    d[k] = k % 1000
print(d[2**29 * 2], d[(2**32) ** 2], d[-(2**63) * 2], d[10**15 * 10**15], d[2**30 - 1], len(d))
s = {2**70, 2**70 + 0, (2**35) ** 2, 2**70 - 1 + 1}
print(len(s), 2**70 in s, 2**70 + 1 in s)
