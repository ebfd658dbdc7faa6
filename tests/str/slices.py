# str and bytes slices: bounds are characters for a str and bytes for bytes, clamped to
# the text; only a step of 1 (or none) is supported here (a deliberate difference).

def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

s = "héllo wörld"
print(s[1:4], s[:2], s[7:], s[-3:], s[:-3], s[-100:2], s[3:100], repr(s[5:2]), repr(s[20:]))
print(s[:] is s, s[0:len(s)] is s, s[None:None:None] is s, s[1:None], s[::1])
print("€uro"[0:1], "€uro"[1:], len("€uro"[:2]))
b = b"\x00abc\xff"
print(b[1:3], b[:-1], b[-2:], b[4:1], b[::1], b[:] is b)
check(lambda: s[::2])
check(lambda: s[::-1])
check(lambda: b[::2])
check(lambda: s[1:"a"])
check(lambda: s[0:3:0])
