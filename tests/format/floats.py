# Floats as text. Floats are single precision here, so the digits are those of the nearest
# single-precision value (not CPython's doubles): repr gives the fewest digits, from six
# up to nine, that read back as the same value, and exponent notation only from 1e16 on.
# A float keeps all but its two lowest mantissa bits, which are refilled from the two above
# them: 0.1 is 0.100000016 (and the smallest subnormal, 1e-45, becomes 0.0). Fixed notation
# whose integer part would not fit the printers' 32 characters (3.4e38 with "%.2f") is
# written in exponent notation instead.

values = [0.0, -0.0, 1.0, 0.1, 0.2, 0.3, 1 / 3, 2 / 3, 3.14159265, -2.5, 100.0, 1e15, 1e16, 1.5e16,
          123456789.0, 0.0001, 0.00001, 1e-7, 3.4028234e38, 1.1754944e-38, 1e-40, 1e-45, 3e-39,
          9.999999, 99.96, 0.125, 0.375, 2.5, 1e10, 65504.0]
for x in values:
    print(repr(x), str(x), "%e" % x, "%.2f" % x, "%g" % x, "%.3g" % x, "{:.4e}".format(x))

for x in [1e-40, 1e-45, 3e-39, 1.2e-38, 5e-44]:
    print(float(repr(x)) == x, repr(x))

print(float("inf"), float("-inf"), float("nan"), -float("nan"), "%f|%E|%G" % (float("inf"), float("-inf"), float("nan")))
print("%+.1f|% .1f|%08.2f|%-8.2f|%8.2e|" % (1.5, 1.5, -1.5, 1.5, 12345.678))
print("{:+.1f}|{:*=10.2f}|{:*<8.1f}|{:^9.1f}|{:08.2f}|{:,.2f}|{:012,.1f}".format(1.5, -1.5, 1.5, 2.5, -1.5, 12345.25, 1234.5))
print("{:.1%}|{:%}|{:#.0f}|{:#g}|{:.0e}|{:n}".format(0.25, 0.5, 1.0, 1.0, 12345.0, 1.5))
print("%.0f %.0f %.0f %.1f %.2f" % (0.5, 1.5, 2.5, 0.25, 0.125))

# Huge precisions: the digits beyond the nine computed ones are zeros.
print("%.20f" % 0.1)
print(len("%.60e" % 1.0), "%.60e" % 1.0)
print("{:.100g}".format(0.1))
print(len("%.300f" % 2.0))
