_A = const(1 << 3)
B = const(_A * 2 + 1)
C = const((1, 2.5, 'x', b'y', None, True, ...))
D = const(y)
e = errno.ENOENT + errno.errorcode[_A] + B
f = 1 / 0, 2 ** -1, (-8) ** 0.5, ~2.5, 3 % 0, 1073741823 + 1, -1073741824 - 1
g = a or 0 or 1 or b, a and 1 and 0 and b, not (), not (1,), not ''
