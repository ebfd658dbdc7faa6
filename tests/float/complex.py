# complex: the constructor from numbers, complex numbers and text, printing (only the
# imaginary part when the real part is zero), the real and imag attributes, arithmetic
# with every numeric type on either side, equality, abs and bool, and the errors.
def attempt(f):
    try:
        return f()
    except Exception as e:
        return "%s: %s" % (type(e).__name__, e)

for f in [lambda: complex(), lambda: complex(1, 2), lambda: complex(0, 2), lambda: complex(1, -0.5),
          lambda: complex(-0.0, 1), lambda: complex(2.5), lambda: complex(2**40), lambda: complex(True, True),
          lambda: complex(1j, 1j), lambda: complex(1 + 2j, 3 + 4j), lambda: complex(1, 2j), lambda: complex("1+2j"),
          lambda: complex(" -1.5-2.5j "), lambda: complex("3j"), lambda: complex("-j"), lambda: complex("4"),
          lambda: complex("inf+nanj"), lambda: complex("1+2"), lambda: complex("j1"), lambda: complex(None),
          lambda: complex("1", 2), lambda: complex(b"1"), lambda: 1j, lambda: .5j, lambda: -2j, lambda: 1e39j]:
    print(attempt(f))
z = complex(3, -4)
print(z.real, z.imag, abs(z), bool(z), bool(0j), bool(-0j), bool(complex(0, 1e-30)), -z, +z)
print(z == complex(3, -4), z == 3, complex(3, 0) == 3, complex(3, 0) == 3.0, 2**40 + 0j == 2**40, z != z)
w = complex(0.5, 2)
for a, b in [(z, w), (z, 2), (2, z), (z, 1.5), (1.5, z), (z, 2**40), (2**40, z), (z, True), (True, z)]:
    print(a + b, a - b, a * b, a / b)
print(1j * 1j, abs((1 + 1j) ** 2 - 2j) < 1e-6, 2 ** 1j == 2 ** 1j, 0j ** 0, 0j ** 2, 0j ** 0.0, abs(1j ** 2 + 1) < 1e-6)
print(complex(4, 0) / 2, complex(4, 2) / 2j, complex(4, 2) / (1 + 1j), (1 + 1j) / complex(0, 2))
x = 1 + 1j
x += 1
x *= 2j
print(x)
for f in [lambda: 1j / 0, lambda: 1j / 0j, lambda: 0j ** 1j, lambda: 0j ** -1, lambda: 1j // 1, lambda: 1j % 1,
          lambda: 1j < 2j, lambda: divmod(1j, 1), lambda: 1j + "a", lambda: z.conjugate(), lambda: setattr(z, "real", 1)]:
    print(attempt(f))
print(type(z), z.real + z.imag, hash(complex(5, 0)) == hash(5))
