# Numbers of a thousand digits: products, quotients and remainders (with both signs),
# sums that carry through every digit, text in and out, and a factorial.
a = 3 ** 2096 + 12345
b = 7 ** 1183 - 1
print(len(str(a)), len(str(b)))
print(a * b)
print(a // b, a % b)
print(-a // b, -a % b, a // -b, a % -b)
print((a * b + 17) // a, (a * b + 17) % a)
print(a * b // (b * b // 3))
print((10 ** 1000 - 1) + 1 == 10 ** 1000, 10 ** 1000 - 1 - (10 ** 999 - 1) * 10)
text = str(b)
print(int(text) == b, int("-" + text) == -b, int("  +" + text + "\n") == b, int("1_" + text) == 10 ** len(text) + b)
print(int("f" * 300, 16) == 16 ** 300 - 1, int("1" + "0" * 999, 2) == 2 ** 999, int("zz" * 100, 36) == 36 ** 200 - 1)
f = 1
for i in range(2, 450):
    f *= i
print(f)
print(f // (2 ** 400), f % (2 ** 400 - 1))
