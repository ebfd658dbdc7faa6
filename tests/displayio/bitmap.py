# Bitmaps: value sizes, packing, indexing, dirty areas, the buffer and deinit.
import displayio

def fails(what, f):
    try:
        f()
        print(what, "no error")
    except Exception as e:
        print(what, type(e).__name__, e)

def setitem(o, i, v):
    o[i] = v

print([displayio.Bitmap(1, 1, n).bits_per_value for n in (2, 3, 4, 5, 16, 17, 256, 257, 65536)])
for args in ((1, 1, 65537), (1, 1, 0), (-1, 1, 2), (1, 32768, 2)):
    fails(args, lambda: displayio.Bitmap(*args))
fails("two args", lambda: displayio.Bitmap(1, 1))

# A 1-bit bitmap of width 33 takes two words a row; pixel 0 is the top bit of byte 0.
b = displayio.Bitmap(33, 2, 2)
b[0, 0] = 1
b[8, 0] = 1
b[32, 1] = 1
m = memoryview(b)
print(len(m), bytes(m)[:2], bytes(m)[12:13])

b = displayio.Bitmap(10, 10, 4)
b[3, 4] = 3
print(b[3, 4], b[43], b[0, 0])
fails("index past end", lambda: b[100])
fails("negative index", lambda: b[-1])
fails("x range", lambda: b[10, 0])
fails("y range", lambda: b[0, 10])
fails("value range", lambda: setitem(b, 0, 4))
fails("none", lambda: setitem(b, 0, None))
fails("slice", lambda: b[0:2])
fails("fill range", lambda: b.fill(4))
b.fill(2)
print(b[9, 9], b[0, 0])

b16 = displayio.Bitmap(3, 1, 65536)
b16[2] = 0xABCD
print(hex(b16[2]), len(bytes(b16)))

# deinit: members refuse, and nothing is drawn from the bitmap any more.
b.deinit()
fails("after deinit", lambda: b[0])
fails("width after deinit", lambda: b.width)
