# Big integers: 2000 digits of pi by Machin's formula in fixed point (divisions of long
# numbers by small ones, additions), factorials (long times small products), products
# and quotients of two long numbers, and the decimal text of the results.
def arctan_inverse(x, unity):
    term = unity // x
    total = term
    x2 = x * x
    n = 3
    sign = -1
    while term:
        term //= x2
        total += sign * (term // n)
        sign = -sign
        n += 2
    return total


def pi_digits(n):
    unity = 10 ** (n + 10)
    pi = 4 * (4 * arctan_inverse(5, unity) - arctan_inverse(239, unity))
    return pi // 10 ** 10


def factorial(n):
    f = 1
    for i in range(2, n + 1):
        f *= i
    return f


def digit_sum(text):
    s = 0
    for c in text:
        s += int(c)
    return s


pi = pi_digits(4200)
print(pi % 10 ** 20, pi.bit_length(), digit_sum(str(pi)))
f = factorial(1400)
print(f.bit_length(), digit_sum(str(f)))
a = 7 ** 1200
b = 3 ** 1500 + 1
acc = 0
for i in range(4000):
    p = a * (b + i)
    acc += p // (a - i) + p % 1000000007
print(acc % 10 ** 30, len(str(acc)))
