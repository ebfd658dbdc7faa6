# Hashes of floats and complex numbers: a whole float hashes as the equal integer at every
# size (beyond 2^31 as well), a fraction as its truncated value, the infinities and NaN
# to fixed values, and a complex as its parts' hashes combined; dicts and sets then find
# numbers of every type by value. The hash values differ from python3's.
for x in [0.0, -0.0, 1.0, -1.0, 2.5, -2.5, 1e9, 2.0**30, -2.0**30, 2.0**31, -2.0**31, 2.0**32,
          2.0**40, -(2.0**40) * 1.25, 2.0**33 + 2.0**12 + 2.0**10, -(2.0**40 + 2.0**20 + 2.0**18),
          2.0**63, 2.0**64 * 3, 1e30, -3.4e38]:
    print(x, hash(x) == hash(int(x)), hash(x) == hash(x + 0.0))
print(hash(2.5) == hash(2), hash(-2.5) == hash(-2), hash(2.0**40), hash(2.0**33 + 2.0**12 + 2.0**10),
      hash(-(2.0**40 + 2.0**20 + 2.0**18)), hash(2.0**31 + 2.0**8))
print(hash(float("inf")), hash(float("-inf")), hash(float("nan")))
print(hash(complex(2, 0)) == hash(2), hash(complex(2.0**40, 0)) == hash(2**40), hash(1j) == hash(complex(0, 1)))
d = {2**40: "a", 3: "b", 2**64 * 3: "c"}
print(d[2.0**40], d[3.0], d[complex(3, 0)], d[2.0**64 * 3])
s = {1.0, 1, True, 2**40, 2.0**40, complex(2**40, 0)}
print(len(s), 2.0**40 + 0 in s, 1j in s)
