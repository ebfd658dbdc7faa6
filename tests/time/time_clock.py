# time: the monotonic clock and sleeping.
import time

a = time.monotonic()
n = time.monotonic_ns()
print(type(a).__name__, type(n).__name__, a >= 0, n > 0)
time.sleep(0.05)
b = time.monotonic()
print(0.04 <= b - a < 0.5, time.monotonic_ns() - n >= 40000000)
t = time.monotonic_ns()
time.sleep(0)
time.sleep(0.0004)  # rounds to no wait
time.sleep(False)
print(time.monotonic_ns() - t < 20000000)
time.sleep(1 / 100)
# A fraction of a millisecond below zero still rounds to zero, as the delay counts whole ms.
time.sleep(-0.0004)

for name, value in [('negative', -1), ('NaN', float('nan')), ('infinite', float('inf')),
                    ('too long to count', 1e30), ('a string', '1'), ('None', None)]:
    try:
        time.sleep(value)
        print(name, 'no error')
    except Exception as e:
        print(name, type(e).__name__, e)
