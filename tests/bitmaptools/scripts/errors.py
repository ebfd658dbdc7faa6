# bitmaptools: argument errors, the mended faults and the edge cases of each operation.
import array
import bitmaptools
import displayio
import io

CS = displayio.Colorspace


def attempt(what, f):
    try:
        f()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


def pixels(b):
    return [b[i] for i in range(b.width * b.height)]


b = displayio.Bitmap(5, 4, 4)
# No points draw nothing; one point draws that pixel.
bitmaptools.draw_polygon(b, array.array("h"), array.array("h"), 1)
print(pixels(b) == [0] * 20)
bitmaptools.draw_polygon(b, array.array("h", [2]), array.array("h", [1]), 3)
print(b[2, 1], sum(pixels(b)))
# A very wide row is read through the heap, not the stack.
wide = displayio.Bitmap(8000, 1, 65536)
with open("/wide.bin", "wb") as f:
    for _ in range(8):
        f.write(b"\x01\x02\x03\x04" * 1000)
try:
    with open("/wide.bin", "rb") as f:
        bitmaptools.readinto(wide, f, 32)
    print("wide readinto", hex(wide[0]), hex(wide[7999]))
except MemoryError:
    print("wide readinto MemoryError")
wide = None

print(bitmaptools.BlendMode.Screen, bitmaptools.DitherAlgorithm.FloydStenberg)
attempt("line value 4", lambda: bitmaptools.draw_line(b, 0, 0, 1, 1, 4))
attempt("fill_region empty", lambda: bitmaptools.fill_region(b, 2, 0, 2, 4, 1))
print(sum(pixels(b)))
attempt("circle x", lambda: bitmaptools.draw_circle(b, 6, 0, 1, 1))
attempt("circle radius", lambda: bitmaptools.draw_circle(b, 1, 1, -1, 1))
attempt("polygon lengths", lambda: bitmaptools.draw_polygon(b, array.array("h", [1, 2]), array.array("h", [1]), 1))
attempt("polygon sizes", lambda: bitmaptools.draw_polygon(b, array.array("h", [1]), array.array("b", [1]), 1))
attempt("fill outside", lambda: bitmaptools.boundary_fill(b, 5, 0, 1))
attempt("fill value", lambda: bitmaptools.boundary_fill(b, 0, 0, 9))
attempt("fill background", lambda: bitmaptools.boundary_fill(b, 0, 0, 1, 9))
attempt("fill same value", lambda: bitmaptools.boundary_fill(b, 0, 0, 0))
attempt("replace_color", lambda: bitmaptools.replace_color(b, 0, 4))
big = displayio.Bitmap(3, 3, 256)
attempt("blit palette", lambda: bitmaptools.blit(b, big, 0, 0))
attempt("blit x", lambda: bitmaptools.blit(b, b, 6, 0))
attempt("blit x2 below x1", lambda: bitmaptools.blit(b, b, 0, 0, x1=3, x2=2))
attempt("blit y2 past", lambda: bitmaptools.blit(b, b, 0, 0, y2=5))
attempt("arrayblit short", lambda: bitmaptools.arrayblit(b, bytes(19)))
attempt("arrayblit", lambda: bitmaptools.arrayblit(b, bytes(range(20))))
print(pixels(b))
attempt("readinto element", lambda: bitmaptools.readinto(b, io.BytesIO(bytes(40)), 8, 3))
attempt("readinto depth", lambda: bitmaptools.readinto(b, io.BytesIO(bytes(40)), 12))
attempt("readinto 24", lambda: bitmaptools.readinto(b, io.BytesIO(bytes(40)), 24, 2))
attempt("readinto short", lambda: bitmaptools.readinto(b, io.BytesIO(bytes(7)), 8))
attempt("readinto not a stream", lambda: bitmaptools.readinto(b, 5, 8))
attempt("rotozoom clip", lambda: bitmaptools.rotozoom(b, b, dest_clip0=5))
attempt("rotozoom clip length", lambda: bitmaptools.rotozoom(b, b, dest_clip0=(1, 2, 3)))
attempt("rotozoom palette", lambda: bitmaptools.rotozoom(b, big))
g8 = displayio.Bitmap(3, 3, 256)
attempt("alphablend sizes", lambda: bitmaptools.alphablend(g8, g8, displayio.Bitmap(3, 2, 256), CS.L8))
attempt("alphablend L8 depth", lambda: bitmaptools.alphablend(b, b, b, CS.L8))
attempt("alphablend RGB depth", lambda: bitmaptools.alphablend(g8, g8, g8, CS.RGB565))
attempt("alphablend space", lambda: bitmaptools.alphablend(g8, g8, g8, CS.RGB888))
attempt("alphablend mask size", lambda: bitmaptools.alphablend(g8, g8, g8, CS.L8, mask=displayio.Bitmap(2, 3, 256)))
attempt("alphablend mask depth", lambda: bitmaptools.alphablend(g8, g8, g8, CS.L8, mask=displayio.Bitmap(3, 3, 2)))
attempt("dither sizes", lambda: bitmaptools.dither(displayio.Bitmap(3, 2, 2), g8, CS.L8))
attempt("dither target", lambda: bitmaptools.dither(g8, g8, CS.L8))
attempt("dither L8 source", lambda: bitmaptools.dither(displayio.Bitmap(5, 4, 2), b, CS.L8))
attempt("dither RGB source", lambda: bitmaptools.dither(displayio.Bitmap(3, 3, 2), g8, CS.RGB565))
attempt("dither space", lambda: bitmaptools.dither(displayio.Bitmap(3, 3, 2), g8, CS.RGB888))
attempt("not a bitmap", lambda: bitmaptools.draw_line(bytearray(4), 0, 0, 1, 1, 1))

# All black gives all zeros, all white all ones.
black, white = displayio.Bitmap(6, 3, 65536), displayio.Bitmap(6, 3, 65536)
white.fill(0xFFFF)
out = displayio.Bitmap(6, 3, 2)
bitmaptools.dither(out, black, CS.RGB565)
print(pixels(out))
bitmaptools.dither(out, white, CS.RGB565)
print(pixels(out))
# L8 blending with factors 1 and 0 copies source 1.
s1 = displayio.Bitmap(3, 3, 256)
for i in range(9):
    s1[i] = i * 29
bitmaptools.alphablend(g8, s1, displayio.Bitmap(3, 3, 256), CS.L8, 1.0, 0.0)
print(pixels(g8))
