# The terminal: text from the bottom line, scrolling, cursor escapes, the status bar's title
# and UTF-8 cut short; tiles are read back from the grids.
import displayio
import terminalio

font = terminalio.FONT
p = displayio.Palette(2)
def grid(w, h):
    return displayio.TileGrid(font.bitmap, pixel_shader=p, width=w, height=h, tile_width=6, tile_height=12)

def text(g, row):
    return "".join(chr(g[x, row] + 32) for x in range(g.width))

area, bar = grid(8, 3), grid(6, 1)
t = terminalio.Terminal(area, font, status_bar=bar)
print(font.get_bounding_box(), font.get_glyph(ord("A")).tile_index, font.get_glyph(127))
t.write(b"ab")
print(t.cursor_x, t.cursor_y, repr(text(area, 0)))
t.write(b"\r\ncd\te")
print(t.cursor_x, t.cursor_y, repr(text(area, 1)))
t.write(b"\x08\x08Z")                     # backspace moves only
print(repr(text(area, 1)))
t.write(b"\x1b[2J")
print(t.cursor_x, t.cursor_y, repr(text(area, 0) + text(area, 1)))
t.write(b"\x1b[2;5Hx\x1b[9;99Hy\x1b[0;0Hz")
print(repr(text(area, 0)), repr(text(area, 1)), repr(text(area, 2)))
t.write(b"\x1b[1;3H\x1b[K")            # the top screen line is buffer row 1 now
print(repr(text(area, 1)))
t.write(b"\x1b]0;title\x1b\\")
print(repr(text(bar, 0)))
t.write(b"\x1b]0;ok\x1b\\\x1b]2;other\x1b\\")
print(repr(text(bar, 0)))
x = t.cursor_x
t.write(b"\x7f")                          # no glyph: the cursor stays
print(t.cursor_x == x)
t.write(b"\xe2\x82")                      # a cut-short sequence is dropped
t.write("é€".encode())                    # code points the font lacks
print(t.cursor_x == x)
try:
    terminalio.Terminal(grid(1, 1), font)
except ValueError as e:
    print(e)
try:
    terminalio.Terminal(area, 5)
except TypeError as e:
    print(e)

# Bounded fuzz: random bytes in random chunks, escapes and controls weighted in; the cursor
# stays inside both grids and every write takes all its bytes.
seed = 12345
def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return (seed >> 8) % n
alphabet = b"\x1b[];0123456789HJKD?\\\r\n\t\x08\xe2\x82\xacaZ "
ok = True
for _ in range(300):
    chunk = bytes(alphabet[rand(len(alphabet))] if rand(4) else rand(256) for _ in range(rand(24)))
    ok = ok and t.write(chunk) == len(chunk)
    ok = ok and 0 <= t.cursor_x < area.width and 0 <= t.cursor_y < area.height
print("fuzz", ok)
