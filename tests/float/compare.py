# Comparisons of floats with floats, small integers, int objects and bools. The integer is
# rounded to single precision first, so 16777217 equals 16777216.0, and an int beyond the
# float range compares as infinity, and a NaN is unequal to itself even inside a list
# (python3 compares ints exactly and lists by identity first: deliberately different).
V = [float("-inf"), -1e30, -2.5, -0.0, 0.0, 0.5, 1.0, 16777216.0, 1e30, float("inf"), float("nan")]
W = [-2**100, -3, -1, 0, 1, 3, 16777216, 16777217, 2**24 + 3, 2**100, 2**128, False, True]
for x in V:
    print("".join("TF"[not c] for y in V for c in (x < y, x <= y, x == y, x != y, x > y, x >= y)))
for x in V:
    print("".join("TF"[not c] for y in W for c in (x < y, x == y, x > y, y < x, y == x, y > x)))
n = float("nan")
print(n == n, n != n, n is n, n in [n], [n] == [n], 0.0 == -0.0, 1.0 == 1, 2**128 == float("inf"))
