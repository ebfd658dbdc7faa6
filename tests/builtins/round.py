# round: integers to multiples of powers of ten, floats to the nearest integer or to n
# digits, ties to even; scales that leave the float range give x back, never nan or inf.
# (Floats are single precision here; the cases avoid values that boxing rounds.)

cases = [
    ("ties to even", lambda: (round(0.5), round(1.5), round(2.5), round(-2.5), round(-0.4))),
    ("int result", lambda: (type(round(2.7)).__name__, round(4096.5), round(4097.5), round(-3.5))),
    ("ints negative digits", lambda: (round(25, -1), round(35, -1), round(-25, -1), round(149, -2), round(150, -2))),
    ("ints unchanged", lambda: (round(7), round(7, 2), round(-7, 0), round(True))),
    ("ints far", lambda: (round(5, -1), round(12345, -9), round(10**20 + 5, -1) == 10**20, round(7, -10**6))),
    ("big ints", lambda: (round(2**70, -20) == (2**70 // 10**20 + 1) * 10**20, round(-(10**30) + 1, -30))),
    ("floats digits", lambda: (round(1.25, 1), round(3.14159, 3), round(-1.005, 0), round(123.456, -1))),
    ("floats none", lambda: (round(2.5, None), round(5, None))),
    ("scale overflow", lambda: (round(1.5, 40), round(3e38, 1), round(-2.5, 100))),
    ("scale underflow", lambda: (round(1.5, -50), round(-1.5, -50), round(0.5, -100))),
    # Negative digits once scaled by 10^n built from repeated 0.1 steps, which gave
    # 299.99997 for round(250.0, -2) and lost the sign of -0.0.
    ("floats negative digits", lambda: (round(250.0, -2), round(123.456, -2), round(350.0, -2), round(-1234.5, -3), round(3e38, -38))),
    ("signed zeros", lambda: (round(-0.0, -100), round(-0.0, 2), round(-0.4, 0), round(-0.004, 2), round(-40.0, -2))),
    ("special", lambda: (round(float('inf'), 2), round(float('-inf'), 1), str(round(float('nan'), 1)))),
]
for name, f in cases:
    try:
        print(name, f())
    except Exception as e:
        print(name, type(e).__name__)

for bad in (float('inf'), float('nan')):
    try:
        round(bad)
    except (OverflowError, ValueError) as e:
        print(type(e).__name__)
